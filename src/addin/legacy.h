/// \file The IDE's older add-in connection interface, IDTExtensibility. Its identity and slot
/// order are not published: they are read once from the IDE's installed extensibility type
/// library (LIBID {EF404E00-EDA6-101A-8DAF-00DD010F7EBB} 5.3), and the add-in answers for that
/// interface with a table of entry points laid out as the type information says. Without that
/// library, or when the interface is not what the add-in expects (other members, other
/// parameters), the add-in answers only IDTExtensibility2.
#pragma once

#include "comhost/dispatch.h"

#include <vector>

namespace tolvane::addin {

/// The entry points the add-in provides for the older interface; `self` is the object that
/// answered QueryInterface for it.
struct LegacyEntryPoints {
    void *queryInterface, *addRef, *release;
    void *getTypeInfoCount, *getTypeInfo, *getIDsOfNames, *invoke;
    void *onConnection, *onDisconnection, *onStartupComplete, *onAddInsUpdate;
};

/// The interface as the installed library describes it.
struct LegacyLayout {
    IID iid{};
    /// The table of entry points, slot by slot.
    std::vector<void *> vtable;
    /// Type information of the interface (for IDispatch on a dual interface); may be empty.
    ComPtr<ITypeInfo> typeInfo;
};

/// Reads the layout from the registered library; false when there is none to answer for.
bool readLegacyLayout(const LegacyEntryPoints &entries, LegacyLayout &layout);

/// The extensibility library's identity.
inline constexpr GUID kLibidVBIDE = {0xEF404E00, 0xEDA6, 0x101A, {0x8D, 0xAF, 0x00, 0xDD, 0x01, 0x0F, 0x7E, 0xBB}};

} // namespace tolvane::addin
