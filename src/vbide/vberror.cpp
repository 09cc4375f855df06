/*
 * Maps VB error numbers to their Portuguese texts and turns any caught failure into the one text
 * the error traps show. VBError holds a number and a description; its one-argument constructor
 * takes the standard text.
 */
#include "vbide/vberror.h"

#include <new>
#include <utility>

namespace tolvane {

std::string vbErrorText(int number)
{
    // Unlisted numbers, 0 among them, get the generic application-defined text.
    switch (number) {
    case 3: return "Return sem GoSub";
    case 5: return "Chamada de procedimento ou argumento inválido";
    case 6: return "Estouro";
    case 7: return "Memória insuficiente";
    case 9: return "Subscrito fora do intervalo";
    case 11: return "Divisão por zero";
    case 13: return "Tipos incompatíveis";
    case 35: return "Sub ou Function não definida";
    case 52: return "Nome ou número de arquivo incorreto";
    case 53: return "Arquivo não encontrado";
    case 57: return "Erro de E/S de dispositivo";
    case 75: return "Erro de acesso a caminho/arquivo";
    case 76: return "Caminho não encontrado";
    case 91: return "Variável de objeto ou variável do bloco With não definida";
    default: return "Erro definido pelo aplicativo ou pelo objeto";
    }
}

std::string errorText(const std::exception &error)
{
    // A VBError is tested first, so errorText(VBError(7, "x")) gives "x", not the standard
    // out-of-memory text.
    if (const auto *vb = dynamic_cast<const VBError *>(&error))
        return vb->description();
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return vbErrorText(7);
    return error.what();
}

std::string errorText(const std::exception_ptr &error)
{
    try {
        // Rethrowing is the way to look inside an exception_ptr. A failure that is no
        // std::exception gets vbErrorText(0), the generic text.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return vbErrorText(0);
    }
}

VBError::VBError(int number) : VBError(number, vbErrorText(number))
{}

// The base is built from description before the member initializer moves it, because bases are
// initialized before members.
VBError::VBError(int number, std::string description)
    : std::runtime_error(description), m_number(number), m_description(std::move(description))
{}

} // namespace tolvane
