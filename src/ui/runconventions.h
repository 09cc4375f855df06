/// \file The run conventions now live with the object model (vbide/runconventions.h); this
/// name stays for the code outside the core that still includes it.
#pragma once

#include "vbide/runconventions.h"
