#include "addin/forms/formwindows.h"

#include "comhost/cp1252.h"
#include "comhost/dispatch.h"
#include "vbide/vberror.h"

namespace tolvane::addin::forms {

namespace {

// A member that returns an object; error 91 when it returns none.
IDispatch *objectOf(DispIdCache &ids, IDispatch *object, const char *interfaceName, const wchar_t *member,
                    std::vector<VARIANT> args, Variant &out)
{
    invoke(object, ids.get(object, interfaceName, member), DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args),
           &out.v);
    if (out.v.vt != VT_DISPATCH || !out.v.pdispVal)
        throw VBError(91);
    return out.v.pdispVal;
}

VARIANT text(const Bstr &b)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = b.get();
    return v;
}

VARIANT number(long n)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}

} // namespace

void openCodeLine(IDispatch *vbe, std::string_view projectKey, const DeclEntry &entry)
{
    if (!vbe)
        throw VBError(91);
    DispIdCache ids;
    Variant projects, project, components, component, module, pane, ignored;
    Bstr key(cp1252ToWide(projectKey)), name(cp1252ToWide(entry.ModuleName));
    IDispatch *p = objectOf(ids, vbe, "VBE", L"VBProjects", {}, projects);
    p = objectOf(ids, p, "VBProjects", L"Item", {text(key)}, project);
    p = objectOf(ids, p, "VBProject", L"VBComponents", {}, components);
    p = objectOf(ids, p, "VBComponents", L"Item", {text(name)}, component);
    p = objectOf(ids, p, "VBComponent", L"CodeModule", {}, module);
    p = objectOf(ids, p, "CodeModule", L"CodePane", {}, pane);
    invoke(p, ids.get(p, "CodePane", L"Show"), DISPATCH_METHOD, {}, &ignored.v);
    const long line = entry.LineIndex;
    invoke(p, ids.get(p, "CodePane", L"SetSelection"), DISPATCH_METHOD,
           {number(line), number(1), number(line), number(1)}, &ignored.v);
}

} // namespace tolvane::addin::forms
