/// \file Generates large, realistic VB6 projects for the benchmarks and the round-trip checks.
///
/// gen_vbproject --lines N --out DIR [--seed S]
///
/// Writes DIR/SistemaComercial.vbp and its forms (DIR/Forms), standard modules (DIR/Modulos)
/// and classes (DIR/Classes), as the VB6 IDE writes them: Windows-1252 text with Portuguese
/// comments and literals, CRLF after every line. The code is what a long-lived business code
/// base holds: every block structure, error handlers with labels, continued statements (SQL
/// over many lines, long calls, procedure headers), property procedures with member
/// attributes, some procedures already numbered by another tool, qvPUSH/qvPOP calls (a few
/// pops mismatched or missing), and declarations at every scope with a share of them unused.
///
/// The same arguments always give the same bytes: the generator uses its own random number
/// generator and no clock, locale or address. A summary (files, lines, declarations by list,
/// the share left unused, push/pop faults) goes to standard error.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Text helpers

/// The Latin-1 letters of this source (UTF-8) as Windows-1252 bytes, as VB6 writes them.
std::string ansi(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The low two bits of the lead byte become the top two bits, and the continuation byte
        // gives the other six: "ç" is C3 A7, so (0x03 << 6) | 0x27 = 0xE7. A lead byte in the last
        // position has nothing after it and is copied as it is.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            const auto d = static_cast<unsigned char>(utf8[i + 1]);
            out += static_cast<char>(((c & 0x03) << 6) | (d & 0x3F));
            // Skips the continuation byte that was just folded into the output byte.
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

/// A list of texts written in UTF-8 here and kept as Windows-1252.
struct Pool {
    std::vector<std::string> items;
    // Runs during static initialisation for every pool below. Each text is converted once, so a
    // later pick returns bytes that are ready to write into a file.
    Pool(std::initializer_list<const char *> texts)
    {
        for (const char *t : texts)
            items.push_back(ansi(t));
    }
    size_t size() const { return items.size(); }
    // No bounds check here; Rng::pick reduces its index modulo size() before calling this.
    const std::string &operator[](size_t i) const { return items[i]; }
};

std::string lowerAscii(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

/// Upper case by the Windows-1252 rules ("ç" -> "Ç").
std::string upper1252(std::string s)
{
    // Windows-1252 lower-case letters from 0xE0 to 0xFE sit 0x20 above their capitals, so the
    // ASCII subtraction works for them too: 0xE7 "ç" becomes 0xC7 "Ç". 0xF7 is skipped, and 0xFF
    // is outside the range. The input must already be Windows-1252, not UTF-8, so pool texts
    // qualify.
    for (char &ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            ch = static_cast<char>(c - 0x20);
    }
    return s;
}

std::string num(long v)
{
    return std::to_string(v);
}

// Left-pads with zeros up to width, and a longer value stays whole: padded(7, 3) gives "007",
// padded(1234, 3) gives "1234". Used for the three-digit component tag and the two-digit month.
std::string padded(long v, int width)
{
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < width)
        s.insert(s.begin(), '0');
    return s;
}

// Wraps the text as a VB string literal without doubling any quote inside it, so callers pass
// texts that contain no double quote. vbString("") yields two quote characters, VB's empty string.
std::string vbString(std::string_view s)
{
    std::string out = "\"";
    out += s;
    out += '"';
    return out;
}

// ---------------------------------------------------------------------------------------------
// Vocabulary (pt-BR business code)

const Pool kVerbs{"Gravar",    "Carregar",  "Validar",   "Calcular", "Buscar",  "Excluir",
                  "Atualizar", "Imprimir",  "Exportar",  "Importar", "Listar",  "Preencher",
                  "Limpar",    "Montar",    "Processar", "Enviar",   "Receber", "Conferir",
                  "Gerar",     "Converter", "Consultar", "Bloquear", "Liberar", "Cancelar",
                  "Baixar",    "Estornar",  "Agrupar",   "Totalizar"};

// Verbs and nouns are joined into procedure names such as "fGravarCliente". Nouns also name
// components, frames, text boxes, properties and Select Case labels, so a noun can repeat within a
// module, and takeUnique adds a number when it does.
const Pool kNouns{
    "Cliente", "Pedido",  "Produto",   "Fornecedor", "Nota",           "Fatura",        "Estoque",
    "Titulo",  "Caixa",   "Vendedor",  "Comissao",   "Duplicata",      "Parcela",       "Endereco",
    "Contato", "Usuario", "Empresa",   "Filial",     "Tabela",         "Preco",         "Frete",
    "Imposto", "Boleto",  "Remessa",   "Retorno",    "Cheque",         "Lancamento",    "Conta",
    "Banco",   "Agencia", "Orcamento", "Romaneio",   "Transportadora", "Representante", "Grupo",
    "Marca",   "Unidade", "Deposito",  "Inventario"};

// Used for comment lines, banner blocks, comments after Then, module and class descriptions and
// VB_Description attributes. Many carry accented letters, so the output exercises Windows-1252
// text in comments.
const Pool kComments{"Verifica se o registro já existe antes de gravar",
                     "Atualização do cadastro de clientes",
                     "Cálculo do desconto por faixa de preço",
                     "Não alterar sem falar com o suporte",
                     "Validação dos campos obrigatórios",
                     "Montagem da instrução SQL de consulta",
                     "Conversão do valor para a moeda corrente",
                     "Posiciona no primeiro item da lista",
                     "Tratamento de exceção: registro bloqueado",
                     "Inclusão de novo lançamento no caixa",
                     "Exclusão lógica: só marca o registro",
                     "Correção feita a pedido do setor de cobrança",
                     "Rotina de impressão do relatório",
                     "Atenção: a ordem dos campos importa",
                     "Limpa a tela para a próxima operação",
                     "Função antiga, mantida por compatibilidade",
                     "Situação do título: aberto, pago ou baixado",
                     "Código de operação fiscal (CFOP)",
                     "Calcula os impostos da nota (ICMS, IPI)",
                     "Percorre os itens e soma os valores",
                     "Configurações lidas do arquivo de inicialização",
                     "Informações do usuário conectado",
                     "TODO: revisar a regra de arredondamento",
                     "Preenche a grade com o resultado da pesquisa",
                     "Comissão paga só após a baixa",
                     "Substituição tributária calculada à parte",
                     "Descrição vem do cadastro de produtos"};

// Prompts for MsgBox, arguments to the log helper, string literals and public string constant
// values.
const Pool kMessages{
    "Operação concluída com sucesso.",           "Registro não encontrado.",
    "Confirma a exclusão do registro?",          "Informe o código do cliente.",
    "Não foi possível gravar as alterações.",    "Data de vencimento inválida.",
    "Usuário sem permissão para esta operação.", "O valor informado é inválido.",
    "Atenção: existem títulos em aberto.",       "Conexão com o banco de dados perdida.",
    "Preencha os campos obrigatórios.",          "Impressão concluída."};

// Captions for forms and frames.
const Pool kCaptions{"Cadastro de Clientes",
                     "Consulta de Pedidos",
                     "Emissão de Notas",
                     "Manutenção de Preços",
                     "Relatório de Vendas",
                     "Configurações",
                     "Movimentação de Estoque",
                     "Baixa de Títulos",
                     "Transferência entre Filiais",
                     "Conciliação Bancária",
                     "Cadastro de Funcionários",
                     "Comissões",
                     "Orçamentos",
                     "Seleção de Período"};

// Tables appear only after FROM. Columns fill SQL lists, recordset fields in With blocks,
// RaiseEvent arguments and Public Type fields.
const Pool kTables{"tbClientes",     "tbPedidos",  "tbItensPedido", "tbProdutos",
                   "tbFornecedores", "tbTitulos",  "tbCaixa",       "tbNotas",
                   "tbEstoque",      "tbUsuarios", "tbComissoes",   "tbParcelas"};

const Pool kColumns{"Codigo",    "Nome",       "Valor",      "DataEmissao", "DataVencimento",
                    "Situacao",  "CodCliente", "CodProduto", "Quantidade",  "PrecoUnitario",
                    "Desconto",  "Observacao", "CodFilial",  "CodVendedor", "ValorPago",
                    "DataBaixa", "Descricao",  "Ativo"};

// Font names, used only in the Font block of common-controls list views.
const Pool kDesigners{"MS Sans Serif", "Tahoma", "Arial", "Verdana"};

// ---------------------------------------------------------------------------------------------
// Random numbers: splitmix64, so that a seed gives the same project on every machine.

class Rng {
public:
    // The seed becomes the state as it is. All arithmetic is unsigned 64-bit and wraps by
    // definition, so a seed gives the same sequence on every compiler and platform.
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t next()
    {
        // The state grows by a fixed step on each call, and the output is a mix of the new state.
        // Each value therefore depends only on how many draws came before, and adding or removing
        // one draw anywhere in the generator changes everything written after it.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// A number from lo to hi, both included.
    int range(int lo, int hi)
    {
        // Requires lo <= hi. The span is hi - lo + 1, and a 64-bit draw reduced modulo it makes
        // each value about equally likely: range(1, 12) returns 1 + next() % 12.
        return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
    }
    // Exactly p of the hundred values 0 to 99 are below p, so percent(0) is never true and
    // percent(100) always is.
    bool percent(int p) { return range(0, 99) < p; }
    // The pool must not be empty, because the index is taken modulo its size; the vector overload
    // below has the same precondition.
    const std::string &pick(const Pool &pool) { return pool[next() % pool.size()]; }
    template <class T>
    T &pick(std::vector<T> &v)
    {
        return v[next() % v.size()];
    }

private:
    uint64_t m_state;
};

// ---------------------------------------------------------------------------------------------
// Declared names

enum class VType { Str, Lng, Int, Cur, Dbl, Bool, Date, Var, Obj };

// Maps each VType to the VB type keyword written in declarations. The return after the switch is
// reached only for a value outside the enumeration.
const char *vbTypeName(VType t)
{
    switch (t) {
    case VType::Str: return "String";
    case VType::Lng: return "Long";
    case VType::Int: return "Integer";
    case VType::Cur: return "Currency";
    case VType::Dbl: return "Double";
    case VType::Bool: return "Boolean";
    case VType::Date: return "Date";
    case VType::Var: return "Variant";
    case VType::Obj: return "Object";
    }
    return "Variant";
}

// Type prefix put in front of a root: with root "Total", Cur gives "curTotal" and Date gives
// "dtTotal". Module members add "m_" before it and public variables add "g_".
const char *typePrefix(VType t)
{
    switch (t) {
    case VType::Str: return "s";
    case VType::Lng: return "l";
    case VType::Int: return "i";
    case VType::Cur: return "cur";
    case VType::Dbl: return "dbl";
    case VType::Bool: return "b";
    case VType::Date: return "dt";
    case VType::Var: return "v";
    case VType::Obj: return "o";
    }
    return "v";
}

// These four types are treated as interchangeable when pickVar and expr match a wanted type,
// because VB converts between them on assignment.
bool isNumber(VType t)
{
    return t == VType::Lng || t == VType::Int || t == VType::Cur || t == VType::Dbl;
}

// Procedures keep pointers to these in their vars and values lists. An Ident must therefore not
// move once pointed at, which is why locals and module names live in deques.
struct Ident {
    std::string name;
    VType type = VType::Var;
    // Constants join only a procedure's values, never its vars, and referenceStatement prints them
    // rather than assigning to them.
    bool isConst = false;
    bool isPublic = false;
    bool used = true;        // the generated code refers to it somewhere
    bool referenced = false; // a reference has been written
};

// Roots of used names. Names left unused take roots from their own list, none of which is part
// of any other text the generator writes, so a substring search cannot find them by accident.
const Pool kUsedRoots{
    "Nome",    "Codigo",    "Total",      "Valor",    "Qtd",     "Indice",  "Texto",  "Msg",
    "Data",    "Achou",     "Resultado",  "Desconto", "Preco",   "Saldo",   "Linha",  "Chave",
    "Filtro",  "Retorno",   "Contador",   "Situacao", "Parcela", "Juros",   "Multa",  "Vencimento",
    "Emissao", "Caminho",   "Arquivo",    "Usuario",  "Senha",   "Empresa", "Filial", "Aliquota",
    "Base",    "Descrição", "Observação", "Endereço", "Numero",  "Serie",   "Peso",   "Volume"};

// Sixteen roots, none of them in kUsedRoots. Only the first name of a Dim line can be unused, and
// a procedure has at most three Dim lines, so a procedure never runs short of fresh unused roots.
const Pool kUnusedRoots{"BufferTmp",  "AuxAntigo",    "CacheVelho",  "FlagReserva",
                        "PosTemp",    "ContAuxiliar", "RetAnterior", "SomaParcialX",
                        "TmpCalculo", "ValorBackup",  "AntesAjuste", "PosiçãoAnt",
                        "SobraTmp",   "RascunhoAux",  "CopiaSeg",    "IdxReserva"};

// Public constants add "_" and the module tag to one of these. Private module constants use the
// root as it is, and takeUnique numbers a root that repeats within a module.
const Pool kConstRoots{
    "MAX_ITENS",      "TAXA_JUROS",     "MSG_ERRO_GRAVAR",    "COR_DESTAQUE",
    "PRAZO_PADRAO",   "TITULO_SISTEMA", "CAMINHO_RELATORIOS", "LIMITE_CREDITO",
    "CASAS_DECIMAIS", "SEPARADOR",      "VERSAO_LAYOUT",      "COD_EMPRESA_PADRAO",
    "PERC_COMISSAO",  "TAM_PAGINA",     "FORMATO_DATA",       "MSG_CONFIRMA"};

// ---------------------------------------------------------------------------------------------
// Output

struct Stats {
    // Totals for the summary that run prints. files, lines and bytes are added by writeFile only,
    // so the .vbp file is not among them.
    long files = 0, lines = 0, bytes = 0, forms = 0, modules = 0, classes = 0;
    // procs counts every procedure written, including property Get, NewEnum, Main and its three
    // helpers. pushes and pops count qvPUSH and qvPOP lines actually written, so a procedure
    // without a push still adds one pop.
    long procs = 0, numberedProcs = 0, pushes = 0, pops = 0;
    // One counter for each fault procedureCore can choose. A missing pop writes no line. A missing
    // push leaves its pop unpaired.
    long mismatchedPops = 0, caseOnlyPops = 0, missingPops = 0, missingPushes = 0;
    // Declarations as the analysis collects them (one entry per declaration line), and those
    // the generated code never uses.
    long publicVars = 0, publicConsts = 0, moduleVars = 0, moduleConsts = 0, localVars = 0,
         localConsts = 0;
    // Each unused count is part of the matching total above. A Dim line counts as unused only when
    // its first name is unused.
    long unusedPublicVars = 0, unusedPublicConsts = 0, unusedModuleVars = 0, unusedModuleConsts = 0,
         unusedLocalVars = 0, unusedLocalConsts = 0;
};

// Collects one file in memory. Every line ends in CRLF whatever the platform, and the line count
// is what generateComponent compares with its target.
class Text {
public:
    // s must hold no line break; a continued statement is written as one call per physical line.
    void line(std::string_view s)
    {
        m_buf.append(s);
        m_buf.append("\r\n");
        ++m_lines;
    }
    long lines() const { return m_lines; }
    const std::string &bytes() const { return m_buf; }

private:
    std::string m_buf;
    long m_lines = 0;
};

// Each kind maps to a folder, a file extension and a .vbp entry form in generateComponent and
// writeProject.
enum class Kind { Form, Module, Class };

// State of one procedure while it is written. It lives on the stack of writeProcedure,
// writeClassProperty or writeReferenceProcedure and is gone once the End line is out.
struct Procedure {
    std::string name;
    std::string endKeyword; // Sub, Function, Property
    std::string resultName; // the function's name, for its result assignment
    VType resultType = VType::Var;
    // A deque, so that pointers into it stay valid in vars and values while declareLocals appends
    // to it.
    std::deque<Ident> locals;
    std::vector<Ident *> vars;   // assignable names visible here
    std::vector<Ident *> values; // readable names (vars and constants)
    bool numbered = false;
    // Width of the line number field in numbered code: 10 or 6, chosen in writeProcedure.
    int numberWidth = 10;
    // Number for the next numbered line. It starts at 10 and grows by 10 for each numbered
    // statement or label.
    long number = 10;
    // Counts lines written through emit, emitLabel and the optional blank line; block measures its
    // progress with it. Header, banner and End lines go to c.text directly and are not counted.
    long lines = 0;
    // Without a handler, exitLabel stays empty, and the statement forms that jump to it
    // (single-line GoTo, question MsgBox) are not chosen.
    bool hasHandler = false;
    std::string exitLabel, errLabel;
    // loopVar is "i" when declared. sqlVar and rsVar are set together by declareLocals, and both
    // stay empty otherwise.
    std::string loopVar, sqlVar, rsVar;
    // Set once a For Each variable has had its Dim written. counterLoop then never writes a second
    // Dim of the same name.
    bool eachDeclared = false;
    std::vector<std::string> closing; // statements written after the body, before the pop
};

// A designer control; writeControl writes its children nested inside its own Begin ... End block.
struct Control {
    std::string type, name, caption;
    std::vector<Control> children;
};

struct Component {
    Kind kind = Kind::Module;
    std::string name;
    std::string folder;
    std::string fileName;
    Text text;
    std::deque<Ident> idents; // module level: public and private
    // Every procedure and property name taken in this component, in order. It keeps names unique,
    // and a mismatched qvPOP copies one of them.
    std::vector<std::string> procNames;
    // Control names that form statements refer to, filled by writeFormHeader. They stay empty for
    // modules and classes.
    std::vector<std::string> textBoxes, buttons, labels, lists;
    // Name of the event a class raises; writeDeclarations sets it for classes only.
    std::string eventName;
    std::vector<std::pair<std::string, VType>> properties; // classes
};

/// base, or base followed by the first number that makes it a name not in taken (compared in any
/// letter case, as VB compares names); the name is added to taken.
std::string takeUnique(std::vector<std::string> &taken, const std::string &base)
{
    // Tries base, then base2, base3, and so on. With "Cliente" and "cliente2" taken, base clashes,
    // "Cliente2" clashes in another case, and "Cliente3" is returned and recorded. Each try
    // compares against every taken name.
    std::string name = base;
    for (int n = 2;; ++n) {
        bool dup = false;
        for (const auto &t : taken)
            dup = dup || lowerAscii(t) == lowerAscii(name);
        if (!dup)
            break;
        name = base + num(n);
    }
    taken.push_back(name);
    return name;
}

class Generator {
public:
    // Only stores the settings. Nothing is created or written until run is called.
    Generator(uint64_t seed, long lines, long fileLines, fs::path out)
        : m_rng(seed), m_target(lines), m_fileLines(fileLines), m_out(std::move(out))
    {}
    int run();

private:
    // components
    void generateComponent(Kind kind, const std::string &name, long targetLines, bool isMain);
    void writeModuleHeader(Component &c);
    void writeFormHeader(Component &c);
    void writeClassHeader(Component &c);
    void writeDeclarations(Component &c);
    void publicDeclarations(Component &c, const std::string &tag, std::vector<std::string> &names);
    void moduleDeclarations(Component &c, std::vector<std::string> &names);
    void writeControl(Component &c, const Control &ctl, int depth, int &tabIndex);
    void writeProject();
    void writeFile(const Component &c);

    // procedures
    std::string uniqueProcName(Component &c, const std::string &base);
    void writeProcedure(Component &c, long bodyLines);
    void writeClassProperty(Component &c, size_t index);
    void writeEnumerator(Component &c);
    void writeMain(Component &c);
    void writeReferenceProcedure(Component &c);
    /// How a procedure's qvPOP stands to its qvPUSH.
    enum class Pop { Ok, CaseOnly, Mismatch, Missing, NoPush };
    void procedureCore(Component &c, Procedure &p, long bodyLines, bool stack, bool withDims);
    void closingStatements(Component &c, Procedure &p);
    std::string popStatement(Component &c, Procedure &p, Pop pop);
    void errorTrap(Component &c, Procedure &p);
    void declareLocals(Component &c, Procedure &p);

    // statements
    void emit(Component &c, Procedure &p, int level, std::string_view text, bool numberable = true);
    void emitLabel(Component &c, Procedure &p, std::string_view label);
    void block(Component &c, Procedure &p, int level, long lines);
    void statement(Component &c, Procedure &p, int level, long room);
    long innerLines(long room, long most);
    void singleLineIf(Component &c, Procedure &p, int level);
    void blockIf(Component &c, Procedure &p, int level, long room);
    void selectCase(Component &c, Procedure &p, int level, long room);
    void counterLoop(Component &c, Procedure &p, int level, long room);
    void doLoop(Component &c, Procedure &p, int level, long room);
    void withBlock(Component &c, Procedure &p, int level, long room);
    void sqlQuery(Component &c, Procedure &p, int level);
    void messageBox(Component &c, Procedure &p, int level);
    std::string simpleStatement(Component &c, Procedure &p);
    std::string referenceStatement(Ident &id);
    std::string expr(Procedure &p, VType want);
    std::string condition(Procedure &p);
    Ident *pickVar(Procedure &p, VType want, bool any);
    std::string comment();

    // The only source of randomness. Every choice draws from it in program order, which makes the
    // output repeat for a seed.
    Rng m_rng;
    // Line target for the whole project. run starts no new component once the files written reach
    // it.
    long m_target;
    long m_fileLines; ///< every file about this long; 0: sizes drawn as for a real project
    fs::path m_out;
    Stats m_stats;
    std::vector<Component *> m_project; // in .vbp order (owned by m_components)
    // A deque, so that components already built keep their addresses as more are added. m_project
    // and m_publicPool point into them.
    std::deque<Component> m_components;
    // Filled at the end of generateComponent. A component's public names are therefore offered
    // only to components generated after it.
    std::vector<Ident *> m_publicPool; // used public names of finished modules
    std::vector<std::string> m_classNames;
    std::vector<std::string> m_vbpLines;
};

// ---------------------------------------------------------------------------------------------

std::string Generator::comment()
{
    const std::string &t = m_rng.pick(kComments);
    // Comment forms: 10% "'" with no space, 10% "Rem", 10% first letter upper-cased with a period
    // added, and 70% the usual "' ". This gives the analysis several ways a comment can be
    // written.
    switch (m_rng.range(0, 9)) {
    case 0: return "'" + t;
    case 1: return "Rem " + t;
    case 2: return "' " + upper1252(t.substr(0, 1)) + t.substr(1) + ".";
    default: return "' " + t;
    }
}

Ident *Generator::pickVar(Procedure &p, VType want, bool any)
{
    // A few tries at a name of the wanted kind; numbers mix freely, as VB converts them.
    for (int tries = 0; tries < 6 && !p.vars.empty(); ++tries) {
        // Draws are with replacement, so the same name can come up more than once.
        Ident *id = m_rng.pick(p.vars);
        if (id->type == VType::Obj)
            continue;
        if (any || id->type == want || (isNumber(want) && isNumber(id->type)))
            return id;
    }
    // Null when the procedure sees no variable, sees only objects, or six draws all miss the
    // wanted kind. Callers then fall back to a literal or another statement.
    return nullptr;
}

std::string Generator::expr(Procedure &p, VType want)
{
    // 70% of the time, up to six draws from the readable names. Objects are skipped, and a wanted
    // Var accepts any other type. A chosen name is marked referenced, so closingStatements will
    // not add another use for it.
    if (!p.values.empty() && m_rng.percent(70)) {
        for (int tries = 0; tries < 6; ++tries) {
            Ident *id = m_rng.pick(p.values);
            if (id->type == VType::Obj)
                continue;
            if (id->type == want || (isNumber(want) && isNumber(id->type)) || want == VType::Var) {
                id->referenced = true;
                return id->name;
            }
        }
    }
    // Otherwise a literal fitting the type. Strings come from pools or string functions, Boolean
    // is True or False, Date is Date or Now, Cur and Dbl look like "123.45" (fraction 10 to 99),
    // and the other types get a whole number from 0 to 500.
    switch (want) {
    case VType::Str: {
        switch (m_rng.range(0, 5)) {
        case 0: return vbString("");
        case 1: return vbString(m_rng.pick(kMessages));
        case 2: return "Space$(" + num(m_rng.range(1, 10)) + ")";
        case 3: return "Format$(Date, \"dd/mm/yyyy\")";
        case 4: return vbString(m_rng.pick(kNouns));
        default: return "vbNullString";
        }
    }
    case VType::Bool: return m_rng.percent(50) ? "True" : "False";
    case VType::Date: return m_rng.percent(50) ? "Date" : "Now";
    case VType::Cur:
    case VType::Dbl: return num(m_rng.range(0, 999)) + "." + num(m_rng.range(10, 99));
    default: return num(m_rng.range(0, 500));
    }
}

std::string Generator::condition(Procedure &p)
{
    // Nine forms, each a valid Boolean expression whatever expr returns for the wanted type; form
    // 2 may simply be a Boolean name or True/False.
    switch (m_rng.range(0, 8)) {
    case 0: return expr(p, VType::Lng) + " > " + expr(p, VType::Lng);
    case 1: return "Len(" + expr(p, VType::Str) + ") = 0";
    case 2: return expr(p, VType::Bool);
    case 3: return "Not " + expr(p, VType::Bool);
    case 4: return expr(p, VType::Str) + " = " + vbString("S");
    case 5: return "IsDate(" + expr(p, VType::Str) + ")";
    case 6:
        return expr(p, VType::Cur) + " >= " + expr(p, VType::Cur) + " And " + expr(p, VType::Bool);
    case 7: return "Trim$(" + expr(p, VType::Str) + ") <> \"\"";
    default: return expr(p, VType::Lng) + " = " + num(m_rng.range(0, 9));
    }
}

std::string Generator::referenceStatement(Ident &id)
{
    // Gives a name a use the analysis can see. Numbers and strings are read and written in one
    // assignment, such as "x = x + 1". Constants cannot be assigned, so they are printed, and
    // objects are set to Nothing.
    id.referenced = true;
    if (id.isConst)
        return "Debug.Print " + id.name;
    switch (id.type) {
    case VType::Str: return id.name + " = " + id.name + " & \"\"";
    case VType::Bool: return id.name + " = False";
    case VType::Date: return id.name + " = Now";
    case VType::Var: return id.name + " = Empty";
    case VType::Obj: return "Set " + id.name + " = Nothing";
    default: return id.name + " = " + id.name + " + 1";
    }
}

std::string Generator::simpleStatement(Component &c, Procedure &p)
{
    // Controls of the form, now and then.
    if (c.kind == Kind::Form && !c.textBoxes.empty() && m_rng.percent(20)) {
        switch (m_rng.range(0, 4)) {
        case 0: return m_rng.pick(c.textBoxes) + ".Text = " + expr(p, VType::Str);
        case 1: return m_rng.pick(c.textBoxes) + ".SetFocus";
        case 2: return m_rng.pick(c.labels) + ".Caption = " + expr(p, VType::Str);
        case 3: return m_rng.pick(c.buttons) + ".Enabled = " + expr(p, VType::Bool);
        default:
            return "Screen.MousePointer = " +
                   std::string(m_rng.percent(50) ? "vbHourglass" : "vbDefault");
        }
    }
    // 4% of class statements raise the class's event with a column name as its argument.
    if (c.kind == Kind::Class && !c.eventName.empty() && m_rng.percent(4))
        return "RaiseEvent " + c.eventName + "(" + vbString(m_rng.pick(kColumns)) + ")";
    // Draws 0 to 3 (4 in 13) call the helpers written by writeMain or print; the other nine go on
    // to assign to a variable.
    switch (m_rng.range(0, 12)) {
    case 0:
        return "Call pGravarLog(" + vbString(m_rng.pick(kMessages)) + ", " + expr(p, VType::Str) +
               ")";
    case 1: return "DoEvents";
    case 2: return "pAtualizarStatus " + expr(p, VType::Str);
    case 3: return "Debug.Print " + vbString(c.name + ": ") + " & " + expr(p, VType::Var);
    default: break;
    }
    // any=true accepts any non-object variable. When there is none, DoEvents stands in.
    Ident *v = pickVar(p, VType::Var, true);
    if (!v)
        return "DoEvents";
    v->referenced = true;
    const std::string &n = v->name;
    // The right side is built from the target's type, so the assignment stays type-consistent: a
    // Date gets DateAdd, Now or CDate, and a Variant gets Null 30% of the time.
    switch (v->type) {
    case VType::Str:
        switch (m_rng.range(0, 6)) {
        case 0: return n + " = Trim$(" + expr(p, VType::Str) + ")";
        case 1: return n + " = " + expr(p, VType::Str) + " & \" - \" & " + expr(p, VType::Str);
        case 2:
            return n + " = UCase$(Left$(" + expr(p, VType::Str) + ", " + num(m_rng.range(5, 40)) +
                   "))";
        case 3: return n + " = Format$(" + expr(p, VType::Cur) + ", \"#,##0.00\")";
        case 4: return n + " = Replace(" + expr(p, VType::Str) + ", \"'\", \"''\")";
        case 5: return n + " = " + vbString(m_rng.pick(kMessages));
        default: return n + " = " + expr(p, VType::Str) + " & vbCrLf";
        }
    case VType::Bool:
        switch (m_rng.range(0, 3)) {
        case 0: return n + " = (" + expr(p, VType::Lng) + " > " + expr(p, VType::Lng) + ")";
        case 1: return n + " = Not " + n;
        case 2: return n + " = (Len(" + expr(p, VType::Str) + ") > 0)";
        default: return n + " = " + (m_rng.percent(50) ? "True" : "False");
        }
    case VType::Date:
        switch (m_rng.range(0, 2)) {
        case 0: return n + " = DateAdd(\"d\", " + expr(p, VType::Int) + ", Date)";
        case 1: return n + " = Now";
        default: return n + " = CDate(" + expr(p, VType::Str) + ")";
        }
    case VType::Var:
        return n + " = " + (m_rng.percent(30) ? std::string("Null") : expr(p, VType::Var));
    default:
        switch (m_rng.range(0, 5)) {
        case 0: return n + " = " + expr(p, v->type) + " + 1";
        case 1: return n + " = " + expr(p, v->type) + " * " + expr(p, v->type);
        case 2: return n + " = Round(" + expr(p, v->type) + " * 1.1, 2)";
        case 3: return n + " = Len(" + expr(p, VType::Str) + ")";
        case 4: return n + " = CLng(Val(" + expr(p, VType::Str) + "))";
        default: return n + " = " + n + " - " + expr(p, v->type);
        }
    }
}

void Generator::emit(Component &c, Procedure &p, int level, std::string_view text, bool numberable)
{
    std::string line;
    // Example with width 10, number 30 and level 2: "30" is padded to ten columns, then 4 spaces
    // of indent, then the text, and the next number becomes 40. Lines that take no number
    // (comments, continuation lines, the first Case, #If) keep a blank field so their text still
    // lines up.
    if (p.numbered) {
        // Code numbered by another tool: a number field, then the block indentation.
        if (numberable) {
            line = num(p.number);
            p.number += 10;
        }
        line.resize(static_cast<size_t>(p.numberWidth), ' ');
        line.append(static_cast<size_t>(4 * (level - 1)), ' ');
    } else {
        // Unnumbered code is indented 4 spaces per level; level 1 is the procedure body.
        line.assign(static_cast<size_t>(4 * level), ' ');
    }
    line.append(text);
    c.text.line(line);
    // Every emitted line counts, numbered or not, so comments and continuation lines use up the
    // block budget too.
    ++p.lines;
}

void Generator::emitLabel(Component &c, Procedure &p, std::string_view label)
{
    // Labels stand in column 1; compiled code now and then carries a number before one.
    if (p.numbered && m_rng.percent(25)) {
        c.text.line(num(p.number) + " " + std::string(label));
        p.number += 10;
    } else {
        c.text.line(label);
    }
    ++p.lines;
}

void Generator::block(Component &c, Procedure &p, int level, long lines)
{
    // The end line is fixed before writing, so nested blocks count against the same budget. A
    // compound statement may run past end, so a block can overshoot by up to one statement, and a
    // request of zero lines still writes one.
    const long end = p.lines + std::max(1L, lines);
    while (p.lines < end)
        statement(c, p, level, end - p.lines);
}

/// Lines of a nested block: at most `most`, and no more than about half the room left.
long Generator::innerLines(long room, long most)
{
    // Example: room 10 and most 6 give range(1, min(6, 6)), so 1 to 6 lines. Room 2 gives range(1,
    // 2). About half the room is left for the lines that close the compound statement.
    return static_cast<long>(
        m_rng.range(1, static_cast<int>(std::max(1L, std::min(most, room / 2 + 1)))));
}

void Generator::statement(Component &c, Procedure &p, int level, long room)
{
    // Compound statements are allowed only below level 5 and with at least 3 lines of room.
    // Otherwise any draw of 10 or more becomes 20, a simple statement, while comments and
    // single-line Ifs keep their share.
    const bool canBlock = level < 5 && room >= 3;
    // Shares per hundred: 8 comment, 2 single-line If, 30 simple, 10 block If, 6 Select Case, 6
    // counter loop, 5 Do loop, 3 While, 5 With, 6 SQL, 4 continued log call, 5 MsgBox, 1 #If
    // block, 9 simple.
    int r = m_rng.range(0, 99);
    if (!canBlock && r >= 10)
        r = 20;

    if (r < 8) {
        emit(c, p, level, comment(), false);
    } else if (r < 10) {
        singleLineIf(c, p, level);
    } else if (r < 40) {
        emit(c, p, level, simpleStatement(c, p));
    } else if (r < 50) {
        blockIf(c, p, level, room);
    } else if (r < 56) {
        selectCase(c, p, level, room);
    } else if (r < 62) {
        counterLoop(c, p, level, room);
    } else if (r < 67) {
        doLoop(c, p, level, room);
    } else if (r < 70) {
        emit(c, p, level, "While " + condition(p));
        block(c, p, level + 1, innerLines(room, 4));
        emit(c, p, level, "Wend");
    } else if (r < 75) {
        withBlock(c, p, level, room);
    } else if (r < 81) {
        sqlQuery(c, p, level);
    } else if (r < 85) {
        // A call continued over three lines. Only its first line takes a number, as a continued
        // statement is one statement.
        emit(c, p, level, "Call pGravarLog(" + vbString(m_rng.pick(kMessages)) + ", _");
        emit(c, p, level + 1, "              " + expr(p, VType::Str) + ", _", false);
        emit(c, p, level + 1, "              " + expr(p, VType::Lng) + ")", false);
    } else if (r < 90) {
        messageBox(c, p, level);
    } else if (r < 91) {
        // Conditional compilation lines take no number; the Debug.Print between them does.
        emit(c, p, level, "#If DEBUG_MODE Then", false);
        emit(c, p, level, "Debug.Print " + vbString(p.name) + " & \": \" & " + expr(p, VType::Var));
        emit(c, p, level, "#End If", false);
    } else {
        emit(c, p, level, simpleStatement(c, p));
    }
}

// If ... Then on one line, its statement or a GoTo to the exit label after Then.
void Generator::singleLineIf(Component &c, Procedure &p, int level)
{
    // Half the time a one-line If with a statement after Then. Otherwise a GoTo to the exit label
    // when there is one, or else a one-line If ... Else.
    if (m_rng.percent(50))
        emit(c, p, level, "If " + condition(p) + " Then " + simpleStatement(c, p));
    else if (!p.exitLabel.empty())
        emit(c, p, level, "If " + condition(p) + " Then GoTo " + p.exitLabel);
    else
        emit(c, p, level,
             "If " + condition(p) + " Then " + simpleStatement(c, p) + " Else " +
                 simpleStatement(c, p));
}

// Block If, with ElseIf and Else now and then; its condition is sometimes continued,
// and sometimes followed by a comment.
void Generator::blockIf(Component &c, Procedure &p, int level, long room)
{
    // 10% of block Ifs continue their condition onto a second line joined by And, where the
    // continuation takes no number. Another 10% carry a comment after Then.
    const int form = m_rng.range(0, 9);
    if (form == 0) {
        emit(c, p, level, "If " + condition(p) + " And _");
        emit(c, p, level + 1, "   " + condition(p) + " Then", false);
    } else if (form == 1) {
        emit(c, p, level, "If " + condition(p) + " Then ' " + m_rng.pick(kComments));
    } else {
        emit(c, p, level, "If " + condition(p) + " Then");
    }
    block(c, p, level + 1, innerLines(room, 6));
    // A quarter of block Ifs get one to three ElseIf branches, and 40% get an Else.
    for (int n = m_rng.percent(25) ? m_rng.range(1, 3) : 0; n > 0; --n) {
        emit(c, p, level, "ElseIf " + condition(p) + " Then");
        block(c, p, level + 1, innerLines(room, 4));
    }
    if (m_rng.percent(40)) {
        emit(c, p, level, "Else");
        block(c, p, level + 1, innerLines(room, 4));
    }
    emit(c, p, level, "End If");
}

// Select Case: only comments may stand before the first Case, which carries no number.
void Generator::selectCase(Component &c, Procedure &p, int level, long room)
{
    // The subject is an integer-like variable when one is found; otherwise, or 30% of the time
    // anyway, it is a string expression.
    Ident *v = pickVar(p, VType::Lng, false);
    const bool onText = v == nullptr || m_rng.percent(30);
    std::string subject = onText ? expr(p, VType::Str) : v->name;
    if (v && !onText)
        v->referenced = true;
    emit(c, p, level, "Select Case " + subject);
    if (m_rng.percent(10))
        emit(c, p, level + 1, comment(), false);
    const int cases = m_rng.range(1, 5);
    for (int k = 0; k < cases; ++k) {
        // Text cases use the first 1 to 3 letters of a noun (k % 3 + 1). Number cases give every
        // third case a range, such as k = 2 giving "20 To 29", and the others the value k + 1. The
        // second case may also list ", 91" or ", "Z"".
        std::string label =
            onText ? vbString(m_rng.pick(kNouns).substr(0, 1 + k % 3))
                   : (k % 3 == 2 ? num(k * 10) + " To " + num(k * 10 + 9) : num(k + 1));
        if (k == 1 && m_rng.percent(30))
            label += ", " + (onText ? vbString("Z") : num(90 + k));
        // The first Case stays unnumbered, because nothing numbered may stand between Select Case
        // and it.
        emit(c, p, level + 1, "Case " + label, k > 0);
        block(c, p, level + 2, innerLines(room, 3));
    }
    if (m_rng.percent(60)) {
        emit(c, p, level + 1, "Case Else");
        block(c, p, level + 2, innerLines(room, 2));
    }
    emit(c, p, level, "End Select");
}

// For ... Next on a counter, Do While when there is none, or For Each over controls or a list.
void Generator::counterLoop(Component &c, Procedure &p, int level, long room)
{
    // The counter is the procedure's "i" when declared. Otherwise, and 30% of the time anyway, it
    // is a Long or Integer variable. pickVar also accepts Currency and Double for Lng, so the type
    // test narrows the choice again.
    std::string counter = p.loopVar;
    Ident *counterVar = nullptr;
    if (counter.empty() || m_rng.percent(30)) {
        Ident *v = pickVar(p, VType::Lng, false);
        if (v && (v->type == VType::Lng || v->type == VType::Int)) {
            counterVar = v;
            counter = v->name;
        }
    }
    // For ... Next when there is a counter (90%, or always once a For Each Dim exists). Otherwise
    // Do While 60% of the time when no For Each variable exists yet, and otherwise For Each.
    if (!counter.empty() && (p.eachDeclared || m_rng.percent(90))) {
        if (counterVar)
            counterVar->referenced = true;
        emit(c, p, level,
             "For " + counter + " = " + num(m_rng.range(0, 1)) + " To " + expr(p, VType::Lng));
        block(c, p, level + 1, innerLines(room, 6));
        // 70% of loops repeat the counter after Next; the rest end with a bare Next.
        emit(c, p, level, m_rng.percent(70) ? "Next " + counter : std::string("Next"));
    } else if (!p.eachDeclared && m_rng.percent(60)) {
        emit(c, p, level, "Do While " + condition(p));
        block(c, p, level + 1, innerLines(room, 5));
        emit(c, p, level, "Loop");
    } else if (c.kind == Kind::Form) {
        // The For Each variable is declared inline on first use and counted as a collected local.
        // eachDeclared keeps a later For Each in the same procedure from declaring it again.
        if (!p.eachDeclared) {
            emit(c, p, level, "Dim ctl As Control");
            ++m_stats.localVars;
            p.eachDeclared = true;
        }
        emit(c, p, level, "For Each ctl In Me.Controls");
        emit(c, p, level + 1, "If TypeOf ctl Is TextBox Then ctl.Text = \"\"");
        emit(c, p, level, "Next ctl");
    } else {
        if (!p.eachDeclared) {
            emit(c, p, level, "Dim vItem As Variant");
            ++m_stats.localVars;
            p.eachDeclared = true;
        }
        emit(c, p, level, "For Each vItem In Split(" + expr(p, VType::Str) + ", \";\")");
        block(c, p, level + 1, innerLines(room, 4));
        emit(c, p, level, "Next vItem");
    }
}

// Do ... Loop over a recordset, or with its condition at the top or the bottom.
void Generator::doLoop(Component &c, Procedure &p, int level, long room)
{
    // Recordset loops are only possible when rs is declared. MoveNext closes the body so the loop
    // moves on to the next row.
    if (!p.rsVar.empty() && m_rng.percent(60)) {
        emit(c, p, level, "Do While Not " + p.rsVar + ".EOF");
        block(c, p, level + 1, innerLines(room, 6));
        emit(c, p, level + 1, p.rsVar + ".MoveNext");
        emit(c, p, level, "Loop");
    } else if (m_rng.percent(50)) {
        emit(c, p, level, "Do");
        block(c, p, level + 1, innerLines(room, 5));
        emit(c, p, level, "Loop Until " + condition(p));
    } else {
        emit(c, p, level, "Do Until " + condition(p));
        block(c, p, level + 1, innerLines(room, 5));
        emit(c, p, level, "Loop");
    }
}

// With a recordset, a form's list, or the screen's mouse pointer around a block.
void Generator::withBlock(Component &c, Procedure &p, int level, long room)
{
    // With a recordset: 1 to 5 field assignments in "!" syntax, then .Update. With a list: clear,
    // add items, deselect. Otherwise the mouse pointer is set around an inner block, the only With
    // form that nests one.
    if (!p.rsVar.empty()) {
        emit(c, p, level, "With " + p.rsVar);
        for (int n = m_rng.range(1, 5); n > 0; --n)
            emit(c, p, level + 1, "!" + m_rng.pick(kColumns) + " = " + expr(p, VType::Var));
        emit(c, p, level + 1, ".Update");
    } else if (c.kind == Kind::Form && !c.lists.empty()) {
        emit(c, p, level, "With " + m_rng.pick(c.lists));
        emit(c, p, level + 1, ".Clear");
        for (int n = m_rng.range(1, 4); n > 0; --n)
            emit(c, p, level + 1, ".AddItem " + expr(p, VType::Str));
        emit(c, p, level + 1, ".ListIndex = -1");
    } else {
        emit(c, p, level, "With Screen");
        emit(c, p, level + 1, ".MousePointer = vbHourglass");
        block(c, p, level + 1, innerLines(room, 3));
        emit(c, p, level + 1, ".MousePointer = vbDefault");
    }
    emit(c, p, level, "End With");
}

// SQL built over continued lines.
void Generator::sqlQuery(Component &c, Procedure &p, int level)
{
    const std::string &table = m_rng.pick(kTables);
    // The target is sSQL when the procedure declared it. Otherwise it is a String variable the
    // procedure can see; when there is none, a simple statement is written instead.
    std::string target = p.sqlVar.empty() ? std::string("sSQL") : p.sqlVar;
    if (p.sqlVar.empty()) {
        Ident *s = pickVar(p, VType::Str, false);
        if (!s) {
            emit(c, p, level, simpleStatement(c, p));
            return;
        }
        s->referenced = true;
        target = s->name;
    }
    const int columns = m_rng.range(2, 8);
    // With 2 columns this writes five lines: SELECT with the first column, one line for the
    // second, then FROM, WHERE and ORDER BY, each continued with " & _". Columns may repeat.
    emit(c, p, level, target + " = \"SELECT " + m_rng.pick(kColumns) + ", \" & _");
    for (int k = 1; k < columns; ++k)
        emit(c, p, level + 1,
             "       \"" + m_rng.pick(kColumns) + (k + 1 < columns ? ", " : " ") + "\" & _", false);
    emit(c, p, level + 1, "       \"  FROM " + table + " \" & _", false);
    emit(c, p, level + 1,
         "       \" WHERE " + m_rng.pick(kColumns) + " = \" & " + expr(p, VType::Lng) + " & _",
         false);
    emit(c, p, level + 1, "       \" ORDER BY " + m_rng.pick(kColumns) + "\"", false);
    // rs and sSQL are declared together, so whenever the recordset is opened the target is sSQL.
    if (!p.rsVar.empty()) {
        emit(c, p, level, "Set " + p.rsVar + " = New ADODB.Recordset");
        emit(c, p, level,
             p.rsVar + ".Open " + target + ", g_oConexao, adOpenForwardOnly, adLockReadOnly");
    }
}

// MsgBox with a message of the application, now and then a question that leaves the procedure.
void Generator::messageBox(Component &c, Procedure &p, int level)
{
    const std::string &msg = m_rng.pick(kMessages);
    // The question form needs an exit label: answering No jumps there and leaves the procedure
    // through its normal exit.
    if (m_rng.percent(40) && !p.exitLabel.empty()) {
        emit(c, p, level,
             "If MsgBox(" + vbString(msg) + ", vbQuestion + vbYesNo, " + vbString(ansi("Atenção")) +
                 ") = vbNo Then");
        emit(c, p, level + 1, "GoTo " + p.exitLabel);
        emit(c, p, level, "End If");
    } else {
        emit(c, p, level,
             "MsgBox " + vbString(msg) + ", vbInformation, " + vbString(ansi("Atenção")));
    }
}

void Generator::declareLocals(Component &c, Procedure &p)
{
    // Dim lines: the first declarator of each is what the analysis collects; now and then it
    // is a name the procedure never uses.
    const int r = m_rng.range(0, 99);
    // Number of Dim lines: 35% none, 40% one, 20% two, 5% three.
    int dims = r < 35 ? 0 : r < 75 ? 1 : r < 95 ? 2 : 3;
    // A root serves one name per procedure: "lAuxAntigo" next to "dblAuxAntigo" would be
    // found inside the other by the substring search of the analysis.
    std::vector<std::string> roots;
    // Draws until the root has not yet been used in this procedure. At most nine names per call
    // come from 40 used roots and at most three from 16 unused ones, so the loop ends.
    const auto fresh = [&](VType t, bool used) {
        for (;;) {
            const std::string &root = used ? m_rng.pick(kUsedRoots) : m_rng.pick(kUnusedRoots);
            bool dup = false;
            for (const auto &r : roots)
                dup = dup || r == root;
            if (!dup) {
                roots.push_back(root);
                return std::string(typePrefix(t)) + root;
            }
        }
    };
    const VType types[] = {VType::Str, VType::Lng,  VType::Int,  VType::Cur,
                           VType::Dbl, VType::Bool, VType::Date, VType::Var};
    for (int d = 0; d < dims; ++d) {
        // 14% of Dim lines start with an unused name. Names added after the first on a line always
        // take used roots, so only the first can be unused.
        const bool unused = m_rng.percent(14);
        const VType t = types[m_rng.range(0, 7)];
        Ident first{fresh(t, !unused), t};
        first.used = !unused;
        std::string line = "Dim " + first.name + " As " + vbTypeName(t);
        ++m_stats.localVars;
        if (unused)
            ++m_stats.unusedLocalVars;
        p.locals.push_back(first);
        for (int more = m_rng.percent(30) ? m_rng.range(1, 2) : 0; more > 0; --more) {
            const VType t2 = types[m_rng.range(0, 7)];
            Ident next{fresh(t2, true), t2};
            line += ", " + next.name + " As " + vbTypeName(t2);
            p.locals.push_back(next);
        }
        emit(c, p, 1, line);
    }
    // 20% declare the counter "i" as Integer or Long. It is not kept in locals; closingStatements
    // resets it instead.
    if (m_rng.percent(20)) {
        p.loopVar = "i";
        emit(c, p, 1, m_rng.percent(50) ? "Dim i As Integer" : "Dim i As Long");
        ++m_stats.localVars;
    }
    // 18% declare the SQL text and a recordset, on one line counted once or on two lines counted
    // twice, matching how the analysis counts declaration lines.
    if (m_rng.percent(18)) {
        p.sqlVar = "sSQL";
        p.rsVar = "rs";
        if (m_rng.percent(50)) {
            emit(c, p, 1, "Dim sSQL As String, rs As ADODB.Recordset");
            m_stats.localVars += 1;
        } else {
            emit(c, p, 1, "Dim sSQL As String");
            emit(c, p, 1, "Dim rs As ADODB.Recordset");
            m_stats.localVars += 2;
        }
    }
    // Static lines are left out of the counts. The name still becomes a readable and assignable
    // local, and closingStatements gives it no forced use.
    if (m_rng.percent(6)) {
        emit(c, p, 1, "Static sUltimo As String"); // not collected
        p.locals.push_back(Ident{"sUltimo", VType::Str});
    }
    // 16% declare a local constant whose value is the procedure name. A fifth of them are unused
    // and named like "ROTINA_" plus an upper-cased unused root.
    if (m_rng.percent(16)) {
        const bool unused = m_rng.percent(20);
        Ident k{unused ? "ROTINA_" + upper1252(m_rng.pick(kUnusedRoots))
                       : std::string("NOME_ROTINA"),
                VType::Str};
        k.isConst = true;
        k.used = !unused;
        emit(c, p, 1, "Const " + k.name + " As String = " + vbString(p.name));
        ++m_stats.localConsts;
        if (unused)
            ++m_stats.unusedLocalConsts;
        p.locals.push_back(k);
    }
    // Only used names become visible to the body. Constants are readable but never assigned.
    for (auto &id : p.locals) {
        if (!id.used)
            continue;
        if (!id.isConst)
            p.vars.push_back(&id);
        p.values.push_back(&id);
    }
}

std::string Generator::uniqueProcName(Component &c, const std::string &base)
{
    return takeUnique(c.procNames, base);
}

void Generator::procedureCore(Component &c, Procedure &p, long bodyLines, bool stack, bool withDims)
{
    ++m_stats.procs;
    // Visible names: the locals, the module's own names, and a few public names of other modules.
    const bool pushFirst = m_rng.percent(50);
    Pop pop = Pop::Ok;
    if (stack) {
        // Out of 200 draws: 4 mismatched pops, 4 that differ only in letter case, 4 missing pops,
        // 2 missing pushes, and 186 correct.
        const int r = m_rng.range(0, 199);
        pop = r < 4    ? Pop::Mismatch
              : r < 8  ? Pop::CaseOnly
              : r < 12 ? Pop::Missing
              : r < 14 ? Pop::NoPush
                       : Pop::Ok;
    }
    const std::string push = "qvPUSH " + vbString(c.name) + ", " + vbString(p.name) + ", 0";
    // A procedure without a push still writes its pop below, so the pop stands alone.
    if (stack && pushFirst && pop != Pop::NoPush) {
        emit(c, p, 1, push);
        ++m_stats.pushes;
    }
    if (withDims)
        declareLocals(c, p);
    // The component's used names are visible too. Objects are kept out of vars, and expr skips
    // them in values.
    for (auto &id : c.idents) {
        if (!id.used)
            continue;
        if (!id.isConst && id.type != VType::Obj)
            p.vars.push_back(&id);
        p.values.push_back(&id);
    }
    // Up to four used public names of earlier components, drawn with repeats. They are readable
    // only, which gives references that cross modules.
    for (int k = 0; k < 4 && !m_publicPool.empty(); ++k)
        p.values.push_back(m_rng.pick(m_publicPool));
    if (stack && !pushFirst && pop != Pop::NoPush) {
        emit(c, p, 1, push);
        ++m_stats.pushes;
    }
    // On Error comes before the forced uses and the body, so the handler covers all of them.
    if (p.hasHandler)
        emit(c, p, 1, "On Error GoTo " + p.errLabel);

    // Names of the module that no procedure has used yet get their use here.
    int forced = 0;
    // At most two module names get a forced use per procedure; the rest wait for later procedures
    // or writeReferenceProcedure.
    for (auto &id : c.idents) {
        if (forced >= 2)
            break;
        if (id.used && !id.referenced) {
            emit(c, p, 1, referenceStatement(id));
            ++forced;
        }
    }
    // 10% of procedures get a blank line, 30% of those holding four spaces. It counts toward
    // p.lines, so the body budget is one line shorter.
    if (m_rng.percent(10)) {
        // A blank line, now and then holding the spaces the editor left.
        c.text.line(m_rng.percent(30) ? "    " : "");
        ++p.lines;
    }

    block(c, p, 1, bodyLines);

    closingStatements(c, p);

    // Called in every case so its fault counters are updated. For a missing pop the line is empty
    // and is not written.
    const std::string popLine = popStatement(c, p, pop);
    if (pop == Pop::NoPush)
        ++m_stats.missingPushes;

    // With a handler, the normal path reaches the exit label and the error path comes back to it
    // through Resume, so the single pop below the label serves both.
    if (p.hasHandler) {
        emitLabel(c, p, p.exitLabel + ":");
        if (stack && pop != Pop::Missing) {
            emit(c, p, 1, popLine);
            ++m_stats.pops;
        }
        emit(c, p, 1, "Exit " + p.endKeyword);
        errorTrap(c, p);
    } else if (stack && pop != Pop::Missing) {
        emit(c, p, 1, popLine);
        ++m_stats.pops;
    }
    // A trailing comment on the end line occurs in real code.
    c.text.line("End " + p.endKeyword + (m_rng.percent(2) ? " ' " + p.name : std::string()));
    c.text.line("");
}

// What is left at the end of a body: every used local gets its use, the loop counter, the
// recordset and the SQL text are reset, the function gets its result.
void Generator::closingStatements(Component &c, Procedure &p)
{
    // Each used local still without a use gets one here, including parameters. sUltimo is skipped.
    for (auto &id : p.locals)
        if (id.used && !id.referenced && id.name != "sUltimo")
            emit(c, p, 1, referenceStatement(id));
    if (!p.loopVar.empty())
        emit(c, p, 1, p.loopVar + " = 0");
    if (!p.rsVar.empty()) {
        // Closed only when set, because the body may never have opened the recordset.
        emit(c, p, 1, "If Not " + p.rsVar + " Is Nothing Then " + p.rsVar + ".Close");
        emit(c, p, 1, "Set " + p.rsVar + " = Nothing");
        emit(c, p, 1, p.sqlVar + " = vbNullString");
    }
    // Statements supplied by the caller, such as Property Let's store and event, come after the
    // resets.
    for (const auto &s : p.closing)
        emit(c, p, 1, s);
    // The function result is assigned last, from expr, so it may be a name or a literal.
    if (!p.resultName.empty())
        emit(c, p, 1, p.resultName + " = " + expr(p, p.resultType));
}

// The qvPOP line the procedure ends with (none when it is missing), right or wrong as `pop`
// says.
std::string Generator::popStatement(Component &c, Procedure &p, Pop pop)
{
    switch (pop) {
    case Pop::Ok:
    case Pop::NoPush: break;
    case Pop::CaseOnly:
        ++m_stats.caseOnlyPops;
        // Example: module "modCliente002" and procedure "fGravarCliente" give qvPOP
        // "MODCLIENTE002", "fgravarcliente", "", names equal to the push's only when letter case
        // is ignored.
        return "qvPOP " + vbString(upper1252(c.name)) + ", " + vbString(lowerAscii(p.name)) +
               ", \"\"";
    case Pop::Mismatch: {
        // Copied from another procedure and not corrected.
        std::string other = c.procNames.size() > 1
                                ? c.procNames[m_rng.next() % (c.procNames.size() - 1)]
                                : "Form_Load";
        if (other == p.name)
            other += "Antiga";
        ++m_stats.mismatchedPops;
        return "qvPOP " + vbString(c.name) + ", " + vbString(other) + ", \"\"";
    }
    case Pop::Missing: ++m_stats.missingPops; return {};
    }
    // Correct and push-missing cases both pop exactly the names the push would carry.
    return "qvPOP " + vbString(c.name) + ", " + vbString(p.name) + ", \"\"";
}

// The error trap: its label, the error reported or shown, and Resume to the exit label.
void Generator::errorTrap(Component &c, Procedure &p)
{
    // Reports through pTratarErro from writeMain, or shows a MsgBox continued over two lines.
    // Either way it resumes at the exit label, so the pop runs on the error path too.
    emitLabel(c, p, p.errLabel + ":");
    if (m_rng.percent(60)) {
        emit(c, p, 1,
             "pTratarErro " + vbString(c.name) + ", " + vbString(p.name) +
                 ", Err.Number, Err.Description");
    } else {
        emit(c, p, 1,
             "MsgBox \"Erro \" & Err.Number & \" em " + p.name + ": \" & Err.Description, _");
        emit(c, p, 2, "vbExclamation, " + vbString("Erro"), false);
    }
    emit(c, p, 1, "Resume " + p.exitLabel);
}

void Generator::writeProcedure(Component &c, long bodyLines)
{
    Procedure p;
    const std::string &verb = m_rng.pick(kVerbs);
    const std::string &noun = m_rng.pick(kNouns);
    // A draw below 40 makes a Function. Other draws make a Sub, unless a form event procedure is
    // chosen first.
    const int form = m_rng.range(0, 99);
    const bool isFunction = form < 40;
    std::string scope = m_rng.percent(55) ? "Private" : "Public";
    if (c.kind == Kind::Class && m_rng.percent(10))
        scope = "Friend";
    // On forms, 70% of procedures are forced to Private whatever was drawn above.
    if (c.kind == Kind::Form && m_rng.percent(70))
        scope = "Private";

    std::string header;
    // k counts all names taken so far, not only event procedures, so a Function or Sub written
    // earlier shifts which event comes next. k stays below buttons.size() + 2, which keeps the
    // button index in range.
    if (c.kind == Kind::Form && c.procNames.size() < c.buttons.size() + 2 && m_rng.percent(70)) {
        // Event procedures of the form and its controls.
        const size_t k = c.procNames.size();
        if (k == 0) {
            p.name = uniqueProcName(c, "Form_Load");
            header = "Private Sub Form_Load()";
        } else if (k == 1) {
            p.name = uniqueProcName(c, "Form_Unload");
            header = "Private Sub Form_Unload(Cancel As Integer)";
        } else {
            p.name = uniqueProcName(c, c.buttons[k - 2] + "_Click");
            header = "Private Sub " + p.name + "()";
        }
        p.endKeyword = "Sub";
    } else if (isFunction) {
        p.name = uniqueProcName(c, "f" + verb + noun);
        static const VType results[] = {VType::Bool, VType::Lng, VType::Str, VType::Cur};
        p.resultType = results[m_rng.range(0, 3)];
        p.resultName = p.name;
        p.endKeyword = "Function";
        // 20% of functions have a header continued over three lines. Example: "Public" (6) + 11 +
        // "fGravarCliente" (14) gives 31 spaces, so the continuation lines start under the first
        // parameter.
        if (m_rng.percent(20)) {
            // A header continued over several lines.
            c.text.line(scope + " Function " + p.name + "(ByVal lCod" + noun + " As Long, _");
            c.text.line(std::string(scope.size() + 11 + p.name.size(), ' ') +
                        "Optional ByVal sFiltro As String = \"\", _");
            header = std::string(scope.size() + 11 + p.name.size(), ' ') +
                     "Optional ByVal bAtivos As Boolean = True) As " + vbTypeName(p.resultType);
        } else {
            header = scope + " Function " + p.name + "(ByVal lCod" + noun + " As Long) As " +
                     vbTypeName(p.resultType);
        }
        // The Long parameter is a used name of the body; the optional ones in the long header are
        // not added.
        p.locals.push_back(Ident{"lCod" + noun, VType::Lng});
    } else {
        p.name = uniqueProcName(c, "p" + verb + noun);
        p.endKeyword = "Sub";
        const bool withParameter = m_rng.percent(50);
        header =
            scope + " Sub " + p.name + (withParameter ? "(ByVal s" + noun + " As String)" : "()");
        if (withParameter)
            p.locals.push_back(Ident{"s" + noun, VType::Str});
    }
    // Parameters are names the body may use.
    for (auto &id : p.locals) {
        p.vars.push_back(&id);
        p.values.push_back(&id);
    }

    // 35% of procedures get a banner comment above the header.
    if (m_rng.percent(35)) {
        c.text.line("'" + std::string(60, '-'));
        c.text.line("' Rotina: " + p.name);
        c.text.line("' Objetivo: " + m_rng.pick(kComments));
        c.text.line("'" + std::string(60, '-'));
    }
    c.text.line(header);

    // 8% are numbered. The width is drawn even when the procedure is not numbered.
    p.numbered = m_rng.percent(8);
    p.numberWidth = m_rng.percent(70) ? 10 : 6;
    if (p.numbered)
        ++m_stats.numberedProcs;
    // 80% get an error handler with one of three exit labels. The error label is drawn even
    // without a handler, and 92% of procedures get push and pop.
    p.hasHandler = m_rng.percent(80);
    static const char *exits[] = {"ExitProc", "Saida", "Fim"};
    static const char *errors[] = {"ErrHandler", "TrataErro", "ControlError", "Erro_Handler"};
    p.exitLabel = p.hasHandler ? exits[m_rng.range(0, 2)] : "";
    p.errLabel = errors[m_rng.range(0, 3)];
    procedureCore(c, p, bodyLines, m_rng.percent(92), true);
}

void Generator::writeClassProperty(Component &c, size_t index)
{
    // A property: Get with a member attribute line, Let with a Dim of its own.
    const auto &[name, t] = c.properties[index];
    // The same "m_" + prefix + name that writeDeclarations used for the member variable.
    const std::string member = "m_" + std::string(typePrefix(t)) + name;

    Procedure get;
    get.name = name;
    get.endKeyword = "Property";
    c.text.line("Public Property Get " + name + "() As " + vbTypeName(t));
    // The first property becomes the class's default member; 40% of the others get a description
    // attribute.
    if (index == 0)
        c.text.line("Attribute " + name + ".VB_UserMemId = 0");
    else if (m_rng.percent(40))
        c.text.line("Attribute " + name + ".VB_Description = " + vbString(m_rng.pick(kComments)));
    ++m_stats.procs;
    // Get is a single emitted line. Its name is already in procNames from generateComponent.
    emit(c, get, 1, name + " = " + member);
    c.text.line("End Property");
    c.text.line("");

    Procedure let;
    let.name = name;
    let.endKeyword = "Property";
    // Half the Let procedures get a handler, with fixed label names.
    let.hasHandler = m_rng.percent(50);
    let.exitLabel = let.hasHandler ? "ExitProc" : "";
    let.errLabel = "ErrHandler";
    c.text.line("Public Property Let " + name + "(ByVal vNovoValor As " + vbTypeName(t) + ")");
    let.locals.push_back(Ident{"vNovoValor", t});
    // The new value is readable in the body but not assignable, because it goes into values only.
    let.values.push_back(&let.locals.back());
    // The earlier value, such as "curAnterior" for a Currency property, is declared inline and not
    // tracked as an Ident.
    const std::string before = std::string(typePrefix(t)) + "Anterior";
    emit(c, let, 1, "Dim " + before + " As " + vbTypeName(t));
    ++m_stats.localVars;
    emit(c, let, 1, before + " = " + member);
    // After the body, the new value is stored and the Alterado event declared in writeDeclarations
    // is raised when the value changed.
    let.closing.push_back(member + " = vNovoValor");
    let.closing.push_back("If " + before + " <> vNovoValor Then RaiseEvent Alterado(" +
                          vbString(name) + ")");
    // Body of 1 to 6 lines; 70% get push and pop, and 30% get Dim lines of their own.
    procedureCore(c, let, m_rng.range(1, 6), m_rng.percent(70), m_rng.percent(30));
}

void Generator::writeEnumerator(Component &c)
{
    // The attribute lines VB6 writes for a collection class's enumerator, so For Each works on the
    // class. It wraps m_colItens and is written only when that member was declared.
    c.text.line("Public Function NewEnum() As IUnknown");
    c.text.line("Attribute NewEnum.VB_UserMemId = -4");
    c.text.line("Attribute NewEnum.VB_MemberFlags = \"40\"");
    c.text.line("    Set NewEnum = m_colItens.[_NewEnum]");
    c.text.line("End Function");
    c.text.line("");
    c.procNames.push_back("NewEnum");
    ++m_stats.procs;
}

void Generator::writeMain(Component &c)
{
    // Main is the project's startup (see writeProject). It comes with the three helpers that
    // generated statements and error traps call, and it counts as four procedures with one push
    // and one pop.
    c.procNames.push_back("Main");
    c.text.line("Sub Main()");
    c.text.line("    qvPUSH " + vbString(c.name) + ", \"Main\", 0");
    c.text.line("    On Error GoTo ErrHandler");
    c.text.line(ansi("    ' Abre a conexão e mostra a tela principal"));
    c.text.line("    Set g_oConexao = New ADODB.Connection");
    c.text.line("    g_oConexao.Open \"DSN=Comercial\"");
    c.text.line("    If App.PrevInstance Then End");
    c.text.line("ExitProc:");
    c.text.line("    qvPOP " + vbString(c.name) + ", \"Main\", \"\"");
    c.text.line("    Exit Sub");
    c.text.line("ErrHandler:");
    c.text.line("    pTratarErro " + vbString(c.name) + ", \"Main\", Err.Number, Err.Description");
    c.text.line("    Resume ExitProc");
    c.text.line("End Sub");
    c.text.line("");
    // The two optional parameters let the same helper take both the two-argument call from
    // simpleStatement and the continued three-argument call from statement.
    c.text.line(
        "Public Sub pGravarLog(ByVal sTexto As String, Optional ByVal vDetalhe As Variant, _");
    c.text.line("                      Optional ByVal vCodigo As Variant)");
    c.text.line("    Debug.Print Format$(Now, \"hh:nn:ss\") & \" \" & sTexto");
    c.text.line("End Sub");
    c.text.line("");
    c.text.line("Public Sub pAtualizarStatus(ByVal sTexto As String)");
    c.text.line("    Debug.Print sTexto");
    c.text.line("End Sub");
    c.text.line("");
    c.text.line("Public Sub pTratarErro(ByVal sModulo As String, ByVal sRotina As String, _");
    c.text.line("                       ByVal lNumero As Long, ByVal sDescricao As String)");
    c.text.line(ansi("    MsgBox \"Erro \" & lNumero & \" em \" & sModulo & \".\" & sRotina & \": "
                     "\" & sDescricao, vbExclamation, \"Atenção\""));
    c.text.line("End Sub");
    c.text.line("");
    c.procNames.push_back("pGravarLog");
    c.procNames.push_back("pAtualizarStatus");
    c.procNames.push_back("pTratarErro");
    m_stats.procs += 4;
    ++m_stats.pushes;
    ++m_stats.pops;
}

void Generator::writeReferenceProcedure(Component &c)
{
    // Names of the module still without a use get it here, as an initialisation routine would.
    bool any = false;
    // Nothing is written when every used module name already has a use.
    for (const auto &id : c.idents)
        any = any || (id.used && !id.referenced);
    if (!any)
        return;
    Procedure p;
    p.name = uniqueProcName(c, "pInicializarVariaveis");
    p.endKeyword = "Sub";
    // This procedure is unnumbered, has no handler, and always pairs its push and pop correctly.
    c.text.line("Private Sub " + p.name + "()");
    ++m_stats.procs;
    emit(c, p, 1, "qvPUSH " + vbString(c.name) + ", " + vbString(p.name) + ", 0");
    for (auto &id : c.idents)
        if (id.used && !id.referenced)
            emit(c, p, 1, referenceStatement(id));
    emit(c, p, 1, "qvPOP " + vbString(c.name) + ", " + vbString(p.name) + ", \"\"");
    c.text.line("End Sub");
    ++m_stats.pushes;
    ++m_stats.pops;
}

// ---------------------------------------------------------------------------------------------
// Component headers and declarations

void Generator::writeModuleHeader(Component &c)
{
    c.text.line("Attribute VB_Name = " + vbString(c.name));
    c.text.line("Option Explicit");
    c.text.line("'" + std::string(70, '='));
    c.text.line(ansi("' Módulo   : ") + c.name);
    c.text.line(ansi("' Descrição: ") + m_rng.pick(kComments));
    // Day drawn from 1 to 28, so the date exists in every month.
    c.text.line(ansi("' Histórico: ") + num(m_rng.range(1, 28)) + "/" +
                padded(m_rng.range(1, 12), 2) + "/" + num(m_rng.range(1999, 2008)) +
                ansi(" - versão inicial"));
    c.text.line("'" + std::string(70, '='));
    c.text.line("");
}

void Generator::writeControl(Component &c, const Control &ctl, int depth, int &tabIndex)
{
    // Three spaces per nesting depth. Property names are padded to 16 columns so every "=" lines
    // up: at depth 1, "Height" starts after 6 spaces and "=" stands at column 22.
    const std::string pad(static_cast<size_t>(3 * depth), ' ');
    const auto prop = [&](const char *name, const std::string &value) {
        std::string line = pad + "   " + name;
        line.resize(pad.size() + 3 + 16, ' ');
        c.text.line(line + "=   " + value);
    };
    c.text.line(pad + "Begin " + ctl.type + " " + ctl.name + " ");
    if (!ctl.caption.empty())
        prop(ctl.type == "VB.TextBox" ? "Text" : "Caption", vbString(ctl.caption));
    prop("Height", num(m_rng.range(3, 40) * 15 * 7));
    prop("Left", num(m_rng.range(1, 60) * 120));
    // Labels get no TabIndex. Other controls take the next index in writing order, depth first,
    // and the counter is shared across the form through the reference.
    if (ctl.type != "VB.Label")
        prop("TabIndex", num(tabIndex++));
    prop("Top", num(m_rng.range(1, 40) * 120));
    prop("Width", num(m_rng.range(10, 60) * 120));
    // Common-controls list views also get extent, version, view, a Font property block and an item
    // count.
    if (ctl.type.rfind("MSComctlLib.", 0) == 0) {
        prop("_ExtentX", num(m_rng.range(2000, 20000)));
        prop("_ExtentY", num(m_rng.range(500, 9000)));
        prop("_Version", "393217");
        prop("View", "3");
        c.text.line(pad + "   BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851} ");
        const std::string inner = pad + "      ";
        const auto fontProp = [&](const char *name, const std::string &value) {
            std::string line = inner + name;
            line.resize(inner.size() + 16, ' ');
            c.text.line(line + "=   " + value);
        };
        fontProp("Name", vbString(m_rng.pick(kDesigners)));
        fontProp("Size", "8.25");
        fontProp("Charset", "0");
        fontProp("Weight", "400");
        fontProp("Underline", "0   'False");
        fontProp("Italic", "0   'False");
        fontProp("Strikethrough", "0   'False");
        c.text.line(pad + "   EndProperty");
        prop("NumItems", "0");
    }
    for (const auto &child : ctl.children)
        writeControl(c, child, depth + 1, tabIndex);
    c.text.line(pad + "End");
}

void Generator::writeFormHeader(Component &c)
{
    c.text.line("VERSION 5.00");
    // Half the forms reference the common controls, which adds a list view below; 20% reference
    // the tab control, which no control uses.
    const bool comctl = m_rng.percent(50);
    if (comctl)
        c.text.line("Object = \"{831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0\"; \"MSCOMCTL.OCX\"");
    if (m_rng.percent(20))
        c.text.line("Object = \"{BDC217C8-ED16-11CD-956C-0000C04E4C0A}#1.1#0\"; \"TABCTL32.OCX\"");

    // Controls: a frame or two holding labels and text boxes, buttons, a list.
    std::vector<Control> controls;
    const int frames = m_rng.range(1, 2);
    for (int f = 0; f < frames; ++f) {
        Control frame{
            "VB.Frame", "fra" + m_rng.pick(kNouns) + num(f + 1), m_rng.pick(kCaptions), {}};
        for (int k = m_rng.range(2, 6); k > 0; --k) {
            // The number is the text-box count so far, so names stay unique within the form even
            // when nouns repeat: "txtCliente1", then "lblCliente2" and "txtCliente2".
            const std::string noun =
                m_rng.pick(kNouns) + num(static_cast<long>(c.textBoxes.size()) + 1);
            frame.children.push_back(Control{"VB.Label", "lbl" + noun, noun + ":", {}});
            frame.children.push_back(Control{"VB.TextBox", "txt" + noun, "", {}});
            c.textBoxes.push_back("txt" + noun);
            c.labels.push_back("lbl" + noun);
        }
        controls.push_back(frame);
    }
    static const char *buttons[] = {"Gravar",   "Cancelar", "Excluir", "Pesquisar",
                                    "Imprimir", "Novo",     "Sair",    "Confirmar"};
    // Two to five consecutive buttons from a random start, wrapping around the eight names, so no
    // button name repeats.
    const int firstButton = m_rng.range(0, 7);
    for (int k = 0, n = m_rng.range(2, 5); k < n; ++k) {
        const std::string b = buttons[(firstButton + k) % 8];
        controls.push_back(Control{"VB.CommandButton", "cmd" + b, "&" + b, {}});
        c.buttons.push_back("cmd" + b);
    }
    controls.push_back(Control{"VB.ListBox", "lstItens", "", {}});
    c.lists.push_back("lstItens");
    if (comctl)
        controls.push_back(Control{"MSComctlLib.ListView", "lvwResultado", "", {}});
    // lblStatus is always present, so a form's labels list is never empty.
    c.labels.push_back("lblStatus");
    controls.push_back(Control{"VB.Label", "lblStatus", ansi("Situação"), {}});

    c.text.line("Begin VB.Form " + c.name + " ");
    const auto prop = [&](const char *name, const std::string &value) {
        std::string line = std::string("   ") + name;
        line.resize(3 + 16, ' ');
        c.text.line(line + "=   " + value);
    };
    prop("BorderStyle", "1  'Fixed Single");
    prop("Caption", vbString(m_rng.pick(kCaptions)));
    prop("ClientHeight", num(m_rng.range(30, 80) * 105));
    prop("ClientLeft", "45");
    prop("ClientTop", "330");
    prop("ClientWidth", num(m_rng.range(40, 100) * 105));
    if (m_rng.percent(40))
        prop("Icon", vbString(c.name + ".frx") + ":0000");
    prop("LinkTopic", vbString("Form1"));
    prop("MaxButton", "0   'False");
    prop("ScaleHeight", num(m_rng.range(30, 80) * 105));
    prop("ScaleWidth", num(m_rng.range(40, 100) * 105));
    prop("StartUpPosition", "2  'CenterScreen");
    int tabIndex = 0;
    for (const auto &ctl : controls)
        writeControl(c, ctl, 1, tabIndex);
    c.text.line("End");
    // As in files the IDE writes, the attribute lines follow the designer block's End.
    c.text.line("Attribute VB_Name = " + vbString(c.name));
    c.text.line("Attribute VB_GlobalNameSpace = False");
    c.text.line("Attribute VB_Creatable = False");
    c.text.line("Attribute VB_PredeclaredId = True");
    c.text.line("Attribute VB_Exposed = False");
    c.text.line("Option Explicit");
    c.text.line("");
}

void Generator::writeClassHeader(Component &c)
{
    c.text.line("VERSION 1.0 CLASS");
    c.text.line("BEGIN");
    c.text.line("  MultiUse = -1  'True");
    c.text.line("  Persistable = 0  'NotPersistable");
    c.text.line("  DataBindingBehavior = 0  'vbNone");
    c.text.line("  DataSourceBehavior  = 0  'vbNone");
    c.text.line("  MTSTransactionMode  = 0  'NotAnMTSObject");
    c.text.line("END");
    c.text.line("Attribute VB_Name = " + vbString(c.name));
    c.text.line("Attribute VB_GlobalNameSpace = False");
    c.text.line("Attribute VB_Creatable = True");
    c.text.line("Attribute VB_PredeclaredId = False");
    c.text.line("Attribute VB_Exposed = False");
    c.text.line("Option Explicit");
    c.text.line("");
    c.text.line(ansi("' Classe de negócio: ") + m_rng.pick(kComments));
    c.text.line("");
}

void Generator::writeDeclarations(Component &c)
{
    // The tag is the last three characters, the serial number run gave the name: "modCliente002"
    // gives "002". The name must be at least three characters long, as generated names are.
    const std::string tag = c.name.substr(c.name.size() - 3);
    // Shared by publicDeclarations and moduleDeclarations, so every module-level name stays unique
    // in the module regardless of case.
    std::vector<std::string> names; // taken in this module
    // API declarations in 30% of modules; they are neither tracked nor counted.
    if (c.kind == Kind::Module && m_rng.percent(30)) {
        c.text.line("Private Declare Function GetTickCount Lib \"kernel32\" () As Long");
        c.text.line("Private Declare Function GetComputerName Lib \"kernel32\" Alias "
                    "\"GetComputerNameA\" _");
        c.text.line("    (ByVal lpBuffer As String, nSize As Long) As Long");
        c.text.line("");
    }
    if (c.kind == Kind::Module)
        publicDeclarations(c, tag, names);
    // 25% of forms declare a connection with events. As an object it never becomes assignable, and
    // its forced use is "Set m_oConexao = Nothing".
    if (c.kind == Kind::Form && m_rng.percent(25)) {
        Ident ev{"m_oConexao", VType::Obj};
        c.text.line("Private WithEvents m_oConexao As ADODB.Connection");
        c.text.line("Attribute m_oConexao.VB_VarHelpID = -1");
        ++m_stats.moduleVars;
        c.idents.push_back(ev);
    }
    if (c.kind == Kind::Class) {
        // One member per property, already marked referenced, so it gets no forced use.
        for (const auto &[name, t] : c.properties) {
            Ident member{takeUnique(names, "m_" + std::string(typePrefix(t)) + name), t};
            member.referenced = true; // by its Property Get
            c.text.line("Private " + member.name + " As " + vbTypeName(t));
            ++m_stats.moduleVars;
            c.idents.push_back(member);
        }
        // Every class declares the event that simpleStatement and Property Let raise.
        c.eventName = "Alterado";
        c.text.line("Public Event Alterado(ByVal sCampo As String)");
        // 30% of classes hold a collection, which later makes generateComponent write NewEnum.
        if (m_rng.percent(30)) {
            c.text.line("Private m_colItens As Collection");
            Ident col{"m_colItens", VType::Obj};
            ++m_stats.moduleVars;
            c.idents.push_back(col);
        }
    }

    moduleDeclarations(c, names);
    c.text.line("");
}

// Public names live in standard modules; their names carry the module's number so that
// each is unique in the project.
void Generator::publicDeclarations(Component &c, const std::string &tag,
                                   std::vector<std::string> &names)
{
    const VType types[] = {VType::Str, VType::Lng,  VType::Int,  VType::Cur,
                           VType::Dbl, VType::Bool, VType::Date, VType::Var};
    // 0 to 7 public constants, a quarter unused; each is a Long from 1 to 500 or a message string,
    // and 85% use "Public Const".
    for (int k = m_rng.range(0, 7); k > 0; --k) {
        const bool unused = m_rng.percent(25);
        const std::string root = m_rng.pick(kConstRoots) + "_" + tag;
        Ident id{takeUnique(names, root), m_rng.percent(50) ? VType::Lng : VType::Str};
        id.isConst = true;
        id.isPublic = true;
        id.used = !unused;
        const std::string value =
            id.type == VType::Lng ? num(m_rng.range(1, 500)) : vbString(m_rng.pick(kMessages));
        c.text.line((m_rng.percent(85) ? "Public Const " : "Global Const ") + id.name + " As " +
                    vbTypeName(id.type) + " = " + value);
        ++m_stats.publicConsts;
        if (unused)
            ++m_stats.unusedPublicConsts;
        c.idents.push_back(id);
    }
    // 0 to 5 public variables, 20% unused. Names are "g_" + prefix + root + tag, such as
    // "g_sNome002", so they are unique across the project.
    for (int k = m_rng.range(0, 5); k > 0; --k) {
        const bool unused = m_rng.percent(20);
        const VType t = types[m_rng.range(0, 7)];
        Ident id{takeUnique(names,
                            "g_" + std::string(typePrefix(t)) +
                                (unused ? m_rng.pick(kUnusedRoots) : m_rng.pick(kUsedRoots)) + tag),
                 t};
        id.used = !unused;
        id.isPublic = true;
        c.text.line((m_rng.percent(70) ? "Public " : "Global ") + id.name + " As " + vbTypeName(t));
        ++m_stats.publicVars;
        if (unused)
            ++m_stats.unusedPublicVars;
        c.idents.push_back(id);
    }
    // 15% of modules declare a constant used only as an array bound, plus the array. Both are
    // counted and the array is counted unused, but neither joins idents, so no procedure refers to
    // them.
    if (m_rng.percent(15)) {
        // A constant used only as an array bound, in the declarations section.
        const std::string bound =
            takeUnique(names, "QTD_MAX_" + upper1252(m_rng.pick(kNouns)) + "_" + tag);
        c.text.line("Public Const " + bound + " As Integer = " + num(m_rng.range(10, 99)));
        // The array itself is never used.
        const std::string arr = takeUnique(names, "g_a" + m_rng.pick(kNouns) + tag);
        c.text.line("Public " + arr + "(1 To " + bound + ") As String");
        m_stats.publicConsts += 1;
        m_stats.publicVars += 1;
        m_stats.unusedPublicVars += 1;
    }
    // Public Types (25%) and Enums (15%) are neither counted nor tracked. Enum members carry the
    // tag, which keeps them unique across modules.
    if (m_rng.percent(25)) {
        c.text.line("");
        c.text.line("Public Type tp" + m_rng.pick(kNouns) + tag);
        for (int k = m_rng.range(2, 6); k > 0; --k)
            c.text.line("    " + m_rng.pick(kColumns) + num(k) + " As " +
                        vbTypeName(types[m_rng.range(0, 7)]));
        c.text.line("End Type");
    }
    if (m_rng.percent(15)) {
        c.text.line("");
        c.text.line("Public Enum e" + m_rng.pick(kNouns) + "Situacao" + tag);
        static const char *states[] = {"Aberto", "Pago", "Baixado", "Cancelado", "Vencido"};
        for (int k = 0, n = m_rng.range(2, 5); k < n; ++k)
            c.text.line("    st" + std::string(states[k]) + tag + " = " + num(k));
        c.text.line("End Enum");
    }
    c.text.line("");
}

// The module's private variables and constants, some of them never used.
void Generator::moduleDeclarations(Component &c, std::vector<std::string> &names)
{
    const VType types[] = {VType::Str, VType::Lng,  VType::Int,  VType::Cur,
                           VType::Dbl, VType::Bool, VType::Date, VType::Var};
    // 1 to 6 private variables in modules and 1 to 4 elsewhere, 15% unused; "Dim" at module level
    // is another way of writing Private.
    for (int k = m_rng.range(1, c.kind == Kind::Module ? 6 : 4); k > 0; --k) {
        const bool unused = m_rng.percent(15);
        const VType t = types[m_rng.range(0, 7)];
        Ident id{
            takeUnique(names, "m_" + std::string(typePrefix(t)) +
                                  (unused ? m_rng.pick(kUnusedRoots) : m_rng.pick(kUsedRoots))),
            t};
        id.used = !unused;
        c.text.line((m_rng.percent(75) ? "Private " : "Dim ") + id.name + " As " + vbTypeName(t) +
                    (m_rng.percent(10) ? ansi(" ' usado só nesta tela") : std::string()));
        ++m_stats.moduleVars;
        if (unused)
            ++m_stats.unusedModuleVars;
        c.idents.push_back(id);
    }
    // 0 to 4 private constants. Unused ones are named "C_" plus an upper-cased unused root. Used
    // ones take a bare constant root, because a private name needs no tag. 60% state their type.
    for (int k = m_rng.range(0, 4); k > 0; --k) {
        const bool unused = m_rng.percent(20);
        Ident id{takeUnique(names, unused ? "C_" + upper1252(m_rng.pick(kUnusedRoots))
                                          : m_rng.pick(kConstRoots)),
                 m_rng.percent(50) ? VType::Lng : VType::Str};
        id.isConst = true;
        id.used = !unused;
        const std::string value =
            id.type == VType::Lng ? num(m_rng.range(1, 99)) : vbString(m_rng.pick(kNouns));
        if (m_rng.percent(60))
            c.text.line("Private Const " + id.name + " As " + vbTypeName(id.type) + " = " + value);
        else
            c.text.line("Const " + id.name + " = " + value);
        ++m_stats.moduleConsts;
        if (unused)
            ++m_stats.unusedModuleConsts;
        c.idents.push_back(id);
    }
}

// ---------------------------------------------------------------------------------------------

void Generator::generateComponent(Kind kind, const std::string &name, long targetLines, bool isMain)
{
    // Added to the deque first, so it keeps its address while its procedures take pointers into
    // its idents.
    Component &c = m_components.emplace_back();
    c.kind = kind;
    c.name = name;
    switch (kind) {
    case Kind::Form:
        c.folder = "Forms";
        c.fileName = name + ".frm";
        writeFormHeader(c);
        ++m_stats.forms;
        break;
    case Kind::Module:
        c.folder = "Modulos";
        c.fileName = name + ".bas";
        writeModuleHeader(c);
        ++m_stats.modules;
        break;
    case Kind::Class:
        c.folder = "Classes";
        c.fileName = name + ".cls";
        writeClassHeader(c);
        ++m_stats.classes;
        break;
    }
    // The main module declares the shared connection; it is counted as a public variable and
    // marked referenced because Main sets it.
    if (isMain) {
        c.text.line("Public g_oConexao As ADODB.Connection");
        ++m_stats.publicVars;
        c.idents.push_back(Ident{"g_oConexao", VType::Obj});
        c.idents.back().referenced = true; // by Sub Main
    }
    // 2 to 6 properties named through uniqueProcName. Their names enter procNames before any
    // procedure, so a mismatched pop can copy them.
    if (kind == Kind::Class) {
        static const VType types[] = {VType::Str, VType::Lng, VType::Cur, VType::Date, VType::Bool};
        for (int k = m_rng.range(2, 6); k > 0; --k)
            c.properties.emplace_back(uniqueProcName(c, m_rng.pick(kNouns)),
                                      types[m_rng.range(0, 4)]);
    }
    writeDeclarations(c);

    if (isMain)
        writeMain(c);
    if (kind == Kind::Class) {
        // Properties first, as class modules usually start.
        for (size_t k = 0; k < c.properties.size(); ++k)
            writeClassProperty(c, k);
        bool hasCollection = false;
        for (const auto &id : c.idents)
            hasCollection = hasCollection || id.name == "m_colItens";
        if (hasCollection)
            writeEnumerator(c);
    }
    // Procedures are added until the file reaches its target, and the last one may pass it. Body
    // budgets: 35% 4 to 20 lines, 45% 15 to 60, 20% 50 to 160.
    while (c.text.lines() < targetLines) {
        const int r = m_rng.range(0, 99);
        const long body = r < 35   ? m_rng.range(4, 20)
                          : r < 80 ? m_rng.range(15, 60)
                                   : m_rng.range(50, 160);
        writeProcedure(c, body);
    }
    // Runs after every procedure, so any used module name no procedure referred to gets its use.
    writeReferenceProcedure(c);

    // Used public names are published only now, for components generated later.
    for (auto &id : c.idents)
        if (id.isPublic && id.used)
            m_publicPool.push_back(&id);
    if (kind == Kind::Class)
        m_classNames.push_back(name);
    m_project.push_back(&c);
}

void Generator::writeFile(const Component &c)
{
    const fs::path dir = m_out / c.folder;
    const fs::path path = dir / c.fileName;
    // Binary mode, so the CRLF bytes reach the disk unchanged on every platform; a failure ends
    // the program with status 1.
    FILE *f = std::fopen(path.string().c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "gen_vbproject: cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
    const std::string &bytes = c.text.bytes();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ++m_stats.files;
    m_stats.lines += c.text.lines();
    m_stats.bytes += static_cast<long>(bytes.size());
}

void Generator::writeProject()
{
    Text vbp;
    vbp.line("Type=Exe");
    vbp.line("Reference=*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#..\\..\\..\\.."
             "\\WINDOWS\\system32\\stdole2.tlb#OLE Automation");
    vbp.line(
        "Reference=*\\G{2A75196C-D9EB-4129-B803-931327F72D5C}#2.8#0#..\\..\\..\\..\\Program "
        "Files\\Common Files\\System\\ado\\msado15.dll#Microsoft ActiveX Data Objects 2.8 Library");
    vbp.line("Object={831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0; MSCOMCTL.OCX");
    vbp.line("Object={BDC217C8-ED16-11CD-956C-0000C04E4C0A}#1.1#0; TABCTL32.OCX");
    for (Component *c : m_project) {
        // Paths as a .vbp holds them: "\" and, for a good share, another letter case than
        // the file on disk.
        std::string folder = c->folder;
        std::string file = c->fileName;
        // Path letter case: 20% lower-case folder, 10% lower-case file name, 10% upper-case folder
        // and extension, 60% as on disk. Example: "Forms\frmCadCliente002.frm" may become
        // "FORMS\frmCadCliente002.FRM". These draws come after every component is built, so they
        // change no source file.
        switch (m_rng.range(0, 9)) {
        case 0:
        case 1: folder = lowerAscii(folder); break;
        case 2: file = lowerAscii(file); break;
        case 3: {
            const size_t dot = file.rfind('.');
            file = file.substr(0, dot) + upper1252(file.substr(dot));
            folder = upper1252(folder);
            break;
        }
        default: break;
        }
        const std::string path = folder + "\\" + file;
        // Forms are listed by path alone; modules and classes as "name; path".
        switch (c->kind) {
        case Kind::Form: vbp.line("Form=" + path); break;
        case Kind::Module: vbp.line("Module=" + c->name + "; " + path); break;
        case Kind::Class: vbp.line("Class=" + c->name + "; " + path); break;
        }
    }
    vbp.line("Startup=\"Sub Main\"");
    vbp.line("HelpFile=\"\"");
    vbp.line("Title=\"SistemaComercial\"");
    vbp.line("ExeName32=\"SistemaComercial.exe\"");
    vbp.line("Command32=\"\"");
    vbp.line("Name=\"SistemaComercial\"");
    vbp.line("HelpContextID=\"0\"");
    vbp.line("CompatibleMode=\"0\"");
    vbp.line("MajorVer=2");
    vbp.line("MinorVer=4");
    vbp.line("RevisionVer=117");
    vbp.line("AutoIncrementVer=1");
    vbp.line("ServerSupportFiles=0");
    vbp.line(ansi("VersionCompanyName=\"Comércio Exemplo Ltda\""));
    vbp.line("CompilationType=0");
    vbp.line("OptimizationType=0");
    vbp.line("FavorPentiumPro(tm)=0");
    vbp.line("CodeViewDebugInfo=0");
    vbp.line("NoAliasing=0");
    vbp.line("BoundsCheck=0");
    vbp.line("OverflowCheck=0");
    vbp.line("FlPointCheck=0");
    vbp.line("FDIVCheck=0");
    vbp.line("UnroundedFP=0");
    vbp.line("StartMode=0");
    vbp.line("Unattended=0");
    vbp.line("Retained=0");
    vbp.line("ThreadPerObject=0");
    vbp.line("MaxNumberOfThreads=1");
    vbp.line("");
    vbp.line("[MS Transaction Server]");
    vbp.line("AutoRefresh=1");

    // The project file is not added to the file, line or byte counts.
    const fs::path path = m_out / "SistemaComercial.vbp";
    FILE *f = std::fopen(path.string().c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "gen_vbproject: cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
    std::fwrite(vbp.bytes().data(), 1, vbp.bytes().size(), f);
    std::fclose(f);
}

int Generator::run()
{
    std::error_code ec;
    // All three folders are created before anything is generated; a failure returns 1.
    for (const char *sub : {"Forms", "Modulos", "Classes"}) {
        fs::create_directories(m_out / sub, ec);
        if (ec) {
            std::fprintf(stderr, "gen_vbproject: cannot create %s: %s\n",
                         (m_out / sub).string().c_str(), ec.message().c_str());
            return 1;
        }
    }

    long total = 0;
    int serial = 0;
    while (total < m_target) {
        const long remaining = m_target - total;
        const int r = m_rng.range(0, 99);
        // File sizes: 60% 300 to 1500 lines, 30% 1500 to 3500, 10% 3500 to 6000; --file-lines
        // replaces the draw. The last file is cut to what remains but is at least 40 lines: with
        // target 1000 and 980 written, the size becomes max(20, 40) = 40.
        long size = r < 60   ? m_rng.range(300, 1500)
                    : r < 90 ? m_rng.range(1500, 3500)
                             : m_rng.range(3500, 6000);
        if (m_fileLines > 0)
            size = m_fileLines;
        if (size > remaining)
            size = std::max(remaining, 40L);
        ++serial;
        const std::string tag = padded(serial, 3);
        const std::string &noun = m_rng.pick(kNouns);
        // The first component is always "modPrincipal001" with Sub Main. After it come 25% forms
        // (Cad, Cons, Rel or Mov), 45% modules and 30% classes.
        if (serial == 1) {
            generateComponent(Kind::Module, "modPrincipal" + tag, size, true);
        } else {
            const int k = m_rng.range(0, 99);
            if (k < 25) {
                static const char *kinds[] = {"Cad", "Cons", "Rel", "Mov"};
                generateComponent(Kind::Form,
                                  "frm" + std::string(kinds[m_rng.range(0, 3)]) + noun + tag, size,
                                  false);
            } else if (k < 70) {
                generateComponent(Kind::Module, "mod" + noun + tag, size, false);
            } else {
                generateComponent(Kind::Class, "cls" + noun + tag, size, false);
            }
        }
        // Adds the lines actually written, which may pass the size asked for, so the project ends
        // at or just above the target.
        total += m_components.back().text.lines();
        // Each file is written as soon as it is complete, so only one file's text is in memory at
        // a time.
        writeFile(m_components.back());
        // The text is written; keep the names, drop the bytes.
        m_components.back().text = Text();
    }
    writeProject();

    // The total adds the six declaration counts, matching one entry per collected declaration
    // line.
    const Stats &s = m_stats;
    std::fprintf(
        stderr,
        "gen_vbproject: %ld files (%ld forms, %ld modules, %ld classes), %ld lines, %ld bytes\n"
        "  procedures %ld (numbered %ld); qvPUSH %ld, qvPOP %ld; pops mismatched %ld, differing "
        "only in case %ld, missing %ld; pushes missing %ld\n"
        "  declarations collected: public vars %ld (unused %ld), public consts %ld (unused %ld), "
        "module vars %ld (unused %ld),\n"
        "    module consts %ld (unused %ld), local vars %ld (unused %ld), local consts %ld (unused "
        "%ld); total %ld\n",
        s.files, s.forms, s.modules, s.classes, s.lines, s.bytes, s.procs, s.numberedProcs,
        s.pushes, s.pops, s.mismatchedPops, s.caseOnlyPops, s.missingPops, s.missingPushes,
        s.publicVars, s.unusedPublicVars, s.publicConsts, s.unusedPublicConsts, s.moduleVars,
        s.unusedModuleVars, s.moduleConsts, s.unusedModuleConsts, s.localVars, s.unusedLocalVars,
        s.localConsts, s.unusedLocalConsts,
        s.publicVars + s.publicConsts + s.moduleVars + s.moduleConsts + s.localVars +
            s.localConsts);
    return 0;
}

void usage()
{
    std::fprintf(
        stderr,
        "usage: gen_vbproject --lines N --out DIR [--seed S] [--file-lines M]\n"
        "Writes a VB6 project of about N lines (DIR/SistemaComercial.vbp with forms, modules\n"
        "and classes). The same arguments always give the same files. --file-lines makes every\n"
        "file about M lines long (at least 40) instead of a few hundred to a few thousand.\n");
}

} // namespace

int main(int argc, char **argv)
{
    long lines = 0;
    long fileLines = 0;
    // Default seed used when --seed is not given.
    uint64_t seed = 20061201;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument and moves i past it. When none is left, it prints the usage and
        // exits with 2.
        const auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // A value that is not a number reads as 0, which the check after the loop rejects.
        if (arg == "--lines")
            lines = std::strtol(value(), nullptr, 10);
        else if (arg == "--out")
            out = value();
        else if (arg == "--file-lines")
            fileLines = std::max(40L, std::strtol(value(), nullptr, 10));
        else if (arg == "--seed")
            seed = std::strtoull(value(), nullptr, 10);
        else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    // Both a positive line target and an output folder are required; usage errors return 2, help
    // returns 0.
    if (lines <= 0 || out.empty()) {
        usage();
        return 2;
    }
    Generator gen(seed, lines, fileLines, out);
    return gen.run();
}
