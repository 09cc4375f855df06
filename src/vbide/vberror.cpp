#include "vbide/vberror.h"

#include <utility>

namespace tolvane {

std::string vbErrorText(int number)
{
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

VBError::VBError(int number) : VBError(number, vbErrorText(number)) {}

VBError::VBError(int number, std::string description)
    : std::runtime_error(description), m_number(number), m_description(std::move(description))
{
}

} // namespace tolvane
