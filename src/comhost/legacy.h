/// \file The IDE's older add-in connection interface, IDTExtensibility. Its identity and slot
/// order are read once from the IDE's installed extensibility type library (LIBID
/// {EF404E00-EDA6-101A-8DAF-00DD010F7EBB} 5.3), and the add-in answers for that interface with
/// a table of entry points laid out as the type information says. When that library is not
/// registered, the identity the VB5 library publishes is answered instead ({0002E151}, dual,
/// OnConnection 1, OnDisconnection 2, OnAddInsUpdate 3, OnStartupComplete 4), described by the
/// add-in's own type library. When the registered library describes an interface other than
/// the add-in expects (other members, other parameters), the add-in answers only
/// IDTExtensibility2.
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

/// Reads the layout from the registered library, or when none is registered from `ownLibrary`'s
/// description of the published identity; false when there is none to answer for.
bool readLegacyLayout(const LegacyEntryPoints &entries, ITypeLib *ownLibrary, LegacyLayout &layout);

/// The older interface's published identity.
inline constexpr GUID kIidIDTExtensibilityPublished = {
    0x0002E151, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

} // namespace tolvane::addin
