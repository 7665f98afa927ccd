/*
 * Fills a new Firebird database with a made-up compounding shop and works out, row by row, how
 * many rows the migration areas are expected to add for it. generateShop creates the file, runs
 * the schema scripts, then writes section after section through one FbBulk, drawing its values
 * from the single random stream held by Gen. Facts that later sections need, such as a product's
 * group, a patient's state or the room left in a product's lots, stay in local vectors and maps,
 * so the order of the sections matters. The counts go into Shop::expectedWritten beside the rows
 * written per source table; the production orders are only handed back in the Shop, not written to
 * the file.
 */
#include "Generator.h"

#include "FbBulk.h"

#include "data/SourceConnection.h"
#include "data/Text.h"
#include "data/Value.h"
#include "harness/AgreementsSource.h"
#include "harness/TestServers.h"
#include "platform/LocalTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <tuple>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace rd::bench {
namespace {

// splitmix64: the same stream on every platform and library, unlike the
// standard distributions.
class Rng {
public:
    // Multiplying by an odd constant maps distinct seeds to distinct states, and the added 1 gives
    // seed 0 a state of 1 rather than 0.
    explicit Rng(std::uint64_t seed) : s_(seed * 0x2545F4914F6CDD1DULL + 1) {}
    // The state only moves by a fixed odd step; the shifts and multiplications scramble a copy of
    // it. Unsigned arithmetic wraps by definition, so overflow here is part of the method.
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Both ends are included: range(1, 12) takes a remainder of 0 to 11 and adds 1. A negative lo
    // works too, range(-540, 900) covering 1441 values. hi must not be below lo, since hi = lo - 1
    // would divide by zero.
    long long range(long long lo, long long hi) { return lo + static_cast<long long>(next() % (hi - lo + 1)); }
    // The upper 53 bits divided by 2 to the 53rd, which a double holds exactly, so the result runs
    // from 0 up to but not including 1.
    double real() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
    // Takes one draw whatever p is. As real() stays below 1, a p of 1 is certain and a p of 0
    // impossible.
    bool chance(double p) { return real() < p; }
    // Returns a reference into the list, which must not be empty. Many callers pass a list built
    // on the spot; it lives only to the end of the full expression, so the result has to be copied
    // within that expression, as the calls below do. An entry listed twice is drawn twice as
    // often.
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[next() % v.size()]; }
    // Gives text, not a number, so leading zeros stay and the length is exactly n.
    std::string digits(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + next() % 10);
        return s;
    }

private:
    // The whole state of the generator: copying an Rng would make two streams that repeat each
    // other.
    std::uint64_t s_;
};

using S = std::vector<std::string>;

const S kNomes = {"João", "José", "Maria", "Márcia", "Conceição", "Luíza", "André", "Antônio", "Inês", "Cecília",
                  "Sebastião", "Fábio", "Lúcia", "Vânia", "Mônica", "Cláudio", "Sérgio", "Ângela", "Raimundo",
                  "Flávia", "Patrícia", "Luís", "Otávio", "Érica", "Glória", "Jéssica", "Caio", "Ana", "Pedro"};
const S kSobrenomes = {"da Silva", "Araújo", "Simões", "Gonçalves", "Magalhães", "Assunção", "Brandão",
                       "Guimarães", "Pereira", "D'Ávila", "Conceição", "Fontes", "Gusmão", "Lima", "Sá",
                       "Nóbrega", "Peçanha", "Albuquerque", "Castelo Branco", "Muñoz", "Loureiro", "Antunes"};
const S kLogradouros = {"Rua", "Av.", "Avenida", "Travessa", "Praça", "Rod.", "Alameda"};
const S kRuas = {"Afonso Pena", "São João", "Getúlio Vargas", "Tiradentes", "Brasil", "da Bahia",
                 "Presidente Antônio Carlos", "Marechal Floriano", "XV de Novembro", "José Bonifácio",
                 "Dom Pedro II", "das Acácias", "Três Corações"};
// City and state are drawn together so that a row pairs them consistently. The pointers refer to
// string literals, which live as long as the program.
struct Cidade { const char* nome; const char* uf; };
// Two entries are irregular on purpose of variety in the data: a state in lower case and one, XX,
// that is no Brazilian state. They reach the tables as they stand.
const std::vector<Cidade> kCidades = {
    {"São Paulo", "SP"}, {"Belo Horizonte", "MG"}, {"Uberlândia", "MG"}, {"Florianópolis", "SC"},
    {"Goiânia", "GO"}, {"Brasília", "DF"}, {"Ribeirão Preto", "SP"}, {"Maceió", "AL"}, {"Vitória", "ES"},
    {"João Pessoa", "PB"}, {"Niterói", "RJ"}, {"Curitiba", "PR"}, {"Juiz de Fora", "MG"}, {"Cuiabá", "MT"},
    {"Santa Bárbara d'Oeste", "SP"}, {"Poços de Caldas", "mg"}, {"Itajubá", "XX"}};
// One district appears in three spellings, plain, padded with spaces and in capitals, so 3 draws
// in 15 give a variant of it.
const S kBairros = {"Centro", "Savassi", "Jardim América", "Vila Mariana", "Santa Efigênia", "Boa Viagem",
                    "Copacabana", "Funcionários", "São Bento", "  Centro  ", "CENTRO", "Lourdes",
                    "Jardim São Luís", "Parque das Nações", "Vila Nova Conceição"};
const S kSubstancias = {"ÁCIDO ASCÓRBICO", "ÁCIDO HIALURÔNICO", "CAFEÍNA", "MELATONINA", "MINOXIDIL",
                        "FINASTERIDA", "CLORIDRATO DE SERTRALINA", "ÓLEO DE AMÊNDOAS", "UREIA", "VITAMINA D3",
                        "COLÁGENO HIDROLISADO", "CITRATO DE MAGNÉSIO", "PICOLINATO DE CROMO", "BASE GEL",
                        "CREME NÃO IÔNICO", "LOÇÃO CREMOSA", "CÁPSULA GELATINOSA Nº 0", "FRASCO ÂMBAR 100ML",
                        "TRETINOÍNA", "HIDROQUINONA", "ÓXIDO DE ZINCO", "SULFATO FERROSO", "ÔMEGA 3",
                        "EXTRATO DE GINKGO BILOBA", "CENTELLA ASIÁTICA", "DIMETICONA", "PROPILENOGLICOL"};
// Repetition sets the weights: GRAMA fills 3 of the 12 places, a quarter of the draws, and two
// further entries differ from others only in their case.
const S kUnidades = {"GRAMA", "GRAMA", "GRAMA", "KILO", "MILILITRO", "LITRO", "MILIGRAMA", "MICROGRAMA",
                     "UNIDADE", "CAIXA", "grama", "Mililitro"};

// The pharmaceutical forms: every seventh is inactive. The target's form
// code is the order (position + 1).
const std::vector<std::pair<const char*, const char*>> kFormas = {
    {"CP", "CÁPSULA"}, {"CR", "CREME"}, {"GE", "GEL"}, {"LO", "LOÇÃO"}, {"XA", "XAROPE"},
    {"SH", "SHAMPOO"}, {"PO", "POMADA"}, {"SO", "SOLUÇÃO ORAL"}, {"SU", "SUSPENSÃO"}, {"EM", "EMULSÃO"},
    {"SA", "SACHÊ"}, {"FL", "FLORAL"}, {"HO", "HOMEOPATIA – GLÓBULOS"}, {"OV", "ÓVULO"},
    {"SB", "SABONETE LÍQUIDO"}, {"PA", "PASTA"}, {"TI", "TINTURA"}, {"CA", "CÁPSULA VEGETAL"},
    {"PE", "PÓ"}, {"GO", "GOMA"}, {"FI", "FILME ORODISPERSÍVEL"}, {"SE", "SÉRUM"}};
// i counts from 0, so positions 6, 13 and 20 are inactive: PO, OV and FI. That leaves 19 active
// forms out of 22.
bool formaAtiva(std::size_t i) { return i % 7 != 6; }

// The form code a formula of that source form gets: an identifier the
// target does not hold (or none) gives 2.
long long codigoForma(const Value& id) {
    // Inactive forms keep their place in the numbering: CP gives 1, LO gives 4, and SO gives 8
    // although PO before it is inactive. PO itself fails the formaAtiva test and falls through to
    // 2.
    if (!id.isNull())
        for (std::size_t i = 0; i < kFormas.size(); ++i)
            if (formaAtiva(i) && id.asText() == kFormas[i].first) return static_cast<long long>(i + 1);
    // The fallback is the same number that the form CR gets by its own position, so a result of 2
    // does not tell the two cases apart.
    return 2;
}

// Form code 4 takes only an ingredient whose unit, in lower case, is a unit
// of the target other than "un"; a fresh target holds only the four units its
// preparation adds.
bool itemAceito(long long forma, const std::string& unidade) {
    // In kFormas the form with code 4 is LO; for the others the unit plays no part.
    if (forma != 4) return true;
    std::string u;
    for (char c : unidade)
        if (c != ' ') u += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // "GRAMA" becomes "grama" and is refused, while "%" passes. Of the units the formula sections
    // below draw, "%" is the only one accepted here, so a formula of code 4 keeps just its
    // percentage items.
    return u == "%" || u == "ovl" || u == "cap";
}

// The calendar day in the machine's local time. The lots and the production orders are dated
// relative to it, so the same seed gives other dates, and other validity counts, on another day.
Date hoje() {
    std::time_t t = std::time(nullptr);
    const std::tm tm = platform::localTime(t);
    return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Goes through a count of days, so month ends and leap years come out right and a negative dias
// goes back: 28 February 2024 plus 2 days is 1 March 2024.
Date somarDias(const Date& d, long long dias) {
    using namespace std::chrono;
    const year_month_day ymd{sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} / day{static_cast<unsigned>(d.day)}} + days{dias}};
    return Date{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// True for equal dates as well, which makes a lot that expires today still count as valid.
bool naoAntes(const Date& a, const Date& b) {
    return std::tie(a.year, a.month, a.day) >= std::tie(b.year, b.month, b.day);
}

// Changes only the letters a to z. Accented letters keep their case, so "João" becomes "JOãO".
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Owns the one random stream of a run. generateShop draws from the same r directly, so a draw
// added or removed in one place changes the values of what is generated after it.
struct Gen {
    Rng r;
    explicit Gen(std::uint64_t seed) : r(seed) {}

    // A name has one or two surnames, or four in 15 of 100 cases. The long ones can exceed a
    // column, which is why callers cut the result with text::left.
    std::string nome() {
        std::string n = r.pick(kNomes);
        int extra = r.chance(0.15) ? 4 : static_cast<int>(r.range(1, 2));
        for (int i = 0; i < extra; ++i) n += " " + r.pick(kSobrenomes);
        return r.chance(0.4) ? upper(n) : n;
    }
    std::string endereco() { return r.pick(kLogradouros) + " " + r.pick(kRuas); }
    std::string cepDigitos() { return r.digits(8); }
    // For the digits 12345678, half of the results read 12345-678, a quarter 12.345-678 and a
    // quarter 12345678. The second chance is drawn only when the first one fails.
    std::string cepPontuado() {
        std::string d = r.digits(8);
        if (r.chance(0.5)) return d.substr(0, 5) + "-" + d.substr(5);
        if (r.chance(0.5)) return d.substr(0, 2) + "." + d.substr(2, 3) + "-" + d.substr(5);
        return d;
    }
    std::string telefone() { return "(" + r.digits(2) + ") " + r.digits(4) + "-" + r.digits(4); }
    // Fourteen digits split 2, 3, 3, 4 and 2, giving 18 characters such as 12.345.678/9012-34. The
    // last two are random like the rest, not computed check digits.
    std::string cnpj() {
        std::string d = r.digits(14);
        return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" + d.substr(12);
    }
    // Eleven digits split 3, 3, 3 and 2, as in 123.456.789-01; here too the final pair is random.
    std::string cpf() {
        std::string d = r.digits(11);
        return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9);
    }
    // Keeps only unaccented letters, and setting bit 0x20 turns them into lower case: "Dr. José"
    // gives "drjos" before the at sign. Spaces, dots and accented letters are dropped.
    std::string email(const std::string& base) {
        std::string e;
        for (char c : base)
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) e += static_cast<char>(c | 0x20);
        return text::left(e, 30) + "@" + (r.chance(0.5) ? "gmail.com" : "uol.com.br");
    }
    // Days stop at 28, so that the drawn day exists in whichever month and year come with it.
    Date data(int fromYear, int toYear) {
        return Date{static_cast<int>(r.range(fromYear, toYear)), static_cast<int>(r.range(1, 12)),
                    static_cast<int>(r.range(1, 28))};
    }
    // The caller has already built v, and made its draws, before the chance is drawn here.
    // Changing a null chance therefore changes which values are null but leaves the position of
    // the stream as it was.
    Value talvez(Value v, double nullChance) { return r.chance(nullChance) ? Value() : v; }
    // Adds phrases until the buffer is at least ten bytes longer than n, then cuts, so the text
    // can end in the middle of a phrase.
    std::string textoLongo(std::size_t n) {
        std::string s;
        while (s.size() < n + 10) s += r.pick(kSubstancias) + " – aplicação conforme orientação médica; ";
        return text::left(s, n);
    }
};

// The minimum keeps small scales usable, since later code draws codes between 1 and these counts.
// scaled(300, 0.5, 3) gives 150, while scaled(300, 0.001, 3) rounds to 0 and is raised to 3.
long long scaled(double base, double scale, long long minimum = 1) {
    return std::max<long long>(minimum, std::llround(base * scale));
}

// Derives the number of marks from the commas: "CD_GRUPO, DS_GRUPO" has one comma and gets "?, ?".
// It works for plain column names only, as a comma inside an expression would add a mark.
std::string insertSql(const std::string& table, const std::string& columns) {
    std::size_t n = std::count(columns.begin(), columns.end(), ',') + 1;
    std::string marks;
    for (std::size_t i = 0; i < n; ++i) marks += i ? ", ?" : "?";
    return "INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")";
}

}  // namespace

// Replaces the database named by file and returns what was written and what is expected of it.
// fixturesDir must have a "source" folder with the schema scripts. An exception leaves the
// sections committed so far in the file; FbBulk rolls back the one in progress.
Shop generateShop(const ConnectionSettings& file, const ShopSize& size, const std::string& fixturesDir) {
    // A steady clock, so a change of the system time during the run does not distort the duration.
    const auto started = std::chrono::steady_clock::now();
    Shop shop;
    const double k = size.scale;
    {
        std::error_code ec;
        // With the error_code form, neither a missing file nor a failed removal throws. The path
        // is taken on this machine's file system.
        fs::remove(file.database, ec);
        SourceConnection c;
        c.createDatabase(file);
        std::vector<fs::path> ddl;
        // The iterator gives the files in no defined order, so they are collected here and sorted
        // before they run; schema scripts can depend on earlier ones.
        for (const auto& e : fs::directory_iterator(fs::path(fixturesDir) / "source"))
            if (e.path().extension() == ".sql") ddl.push_back(e.path());
        std::sort(ddl.begin(), ddl.end());
        // This connection serves only to create the file. The scripts are run from the settings,
        // not through it, so it is closed before they start.
        c.disconnect();
        for (const fs::path& f : ddl) test::runSourceScript(file, test::readFile(f.string()));
        test::runSourceScript(file, test::agreementsSource());
    }

    // Opened after the schema scripts, since a statement can be prepared only once its table
    // exists.
    FbBulk db(file);
    Gen g(size.seed);
    Rng& r = g.r;
    // Prepares the insert once and pairs its handle with the table name, so that put can both
    // execute it and count under that name. Handles outlast db.commit(), which drops no statement.
    auto table = [&](const std::string& name, const std::string& columns) {
        return std::pair<std::string, int>(name, db.prepare(insertSql(name, columns)));
    };
    // Values are matched to columns by position alone, so v must follow the column list given to
    // table(). The row is counted after the insert, so one that throws is not counted.
    auto put = [&](const std::pair<std::string, int>& t, const std::vector<Value>& v) {
        db.insert(t.second, v);
        ++shop.tableRows[t.first];
    };

    // Groups: raw materials first, a few above 100 (their codes need four
    // characters). Few enough that the codes the target gives them, and its
    // four fixed groups, stay below those of the finished-goods groups
    // (source code + 10).
    std::vector<int> grupos;
    {
        auto t = table("T_GRUPO", "CD_GRUPO, DS_GRUPO");
        // A code picks its name by (code - 1) modulo 12, and codes above 12 get the number
        // appended: 1 is "MATÉRIAS-PRIMAS", and 101 lands on index 4 and becomes "EMBALAGENS 101".
        const S nomes = {"MATÉRIAS-PRIMAS", "EXCIPIENTES", "BASES", "CÁPSULAS", "EMBALAGENS", "SEMI-ACABADOS",
                         "HOMEOPATIA", "FLORAIS", "COSMÉTICOS", "REVENDA", "ÓLEOS ESSENCIAIS", "EMBALAGENS"};
        for (int code : {1, 2, 3, 4, kGrupoSemiAcabado, 101}) grupos.push_back(code);
        for (int code : grupos) {
            Value ds = code == 7 ? Value() : Value(nomes[(code - 1) % nomes.size()] + (code > 12 ? " " + std::to_string(code) : ""));
            put(t, {code, ds});
        }
        // The 4 stands for the target's fixed groups, counted along with the source's.
        shop.expectedWritten["cb_Grupo"] = static_cast<long long>(grupos.size()) + 4;
    }
    {
        auto t = table("cadgrpro", "cod_grupo, nom_grupo");
        long long inList = 0;
        // All 50 groups go into the source, but only these 27 codes are expected in the target.
        // The finished goods further down draw their groups from the same codes.
        const std::set<int> lista = {1, 2, 3, 6, 8, 14, 18, 19, 20, 21, 22, 23, 25, 28, 29, 31, 33, 34, 35, 36, 38, 40, 41, 42, 44, 45, 47};
        for (int code = 1; code <= 50; ++code) {
            put(t, {code, "ACABADOS " + std::to_string(code) + (code % 9 == 0 ? " – PERFUMARIA" : "")});
            inList += lista.count(code);
        }
        shop.expectedWritten["cb_GrupoAcabado"] = inList;
    }

    // Suppliers.
    const long long nFornecedores = scaled(300, k, 3);
    {
        auto t = table("T_FORNECEDOR",
                       "CD_FORNECEDOR, RS_FORNECEDOR, NM_FORNECEDOR, NR_CNPJ, NR_CPF, NR_INSC_ESTADUAL, DS_ENDERECO, "
                       "NR_FORNECEDOR, DS_OBSERVACAO, NR_CEP, NR_TELEFONE, NR_TELEFONE_CONTATO, NM_CONTATO, "
                       "DS_HOMEPAGE, DS_EMAIL, NM_BAIRRO, NM_CIDADE, NM_UF");
        for (long long i = 1; i <= nFornecedores; ++i) {
            std::string razao = upper(r.pick(kSobrenomes)) + " " + r.pick(S{"DISTRIBUIDORA", "QUÍMICA", "FARMACÊUTICA", "IMPORTAÇÃO E EXPORTAÇÃO", "INDÚSTRIA E COMÉRCIO"}) + " LTDA";
            const Cidade& cid = kCidades[r.next() % kCidades.size()];
            // About 8 in 100 suppliers are persons, who get a CPF and no CNPJ; the others get a
            // CNPJ, now and then left null, and no CPF.
            bool pessoa = r.chance(0.08);
            // The elements of a braced list are evaluated from left to right, so the draws follow
            // the column order. Moving a column moves its draws in the stream as well.
            put(t, {i, text::left(razao, 50), g.talvez(text::left(razao, 25), 0.2), pessoa ? Value() : g.talvez(g.cnpj(), 0.05),
                    pessoa ? Value(g.cpf()) : Value(), g.talvez(r.digits(12), 0.3), g.talvez(text::left(g.endereco(), 50), 0.05),
                    g.talvez(std::to_string(r.range(1, 9999)), 0.2), r.chance(0.1) ? Value(g.textoLongo(400)) : Value(),
                    g.talvez(g.cepDigitos(), 0.1), g.talvez(g.telefone(), 0.1), g.talvez(g.telefone(), 0.6),
                    g.talvez(text::left(g.nome(), 40), 0.3), g.talvez("www." + g.email(razao).substr(0, 20) + ".com.br", 0.7),
                    g.talvez(g.email(razao), 0.3), g.talvez(r.pick(kBairros), 0.1), g.talvez(cid.nome, 0.05),
                    g.talvez(cid.uf, 0.05)});
        }
        shop.expectedWritten["cb_Fornecedor"] = nFornecedores;
    }

    // Taxes, controlled lists and products.
    {
        // Taxes and controlled lists both use the codes 1 to 5, and the products below draw from
        // exactly that span. A code dropped here would leave products pointing at nothing.
        auto t = table("T_TRIBUTACAO", "CD_TRIBUTACAO, DS_TRIBUTACAO, PC_TRIBUTACAO");
        put(t, {1, "ISENTO", 0.0});
        put(t, {2, "ICMS 18%", 18.0});
        put(t, {3, "ICMS 12%", 12.0});
        put(t, {4, "SUBSTITUIÇÃO TRIBUTÁRIA", 0.0});
        put(t, {5, "ICMS 7%", 7.0});
        auto l = table("T_PRODUTO_PSICOTROPICO", "CD_PSICOTROPICO, TP_PSICOTROPICO, DS_PSICOTROPICO");
        put(l, {1, "A1", "ENTORPECENTES"});
        put(l, {2, "B1", "PSICOTRÓPICOS"});
        put(l, {3, "C1", "OUTRAS SUBSTÂNCIAS SUJEITAS A CONTROLE ESPECIAL"});
        put(l, {4, "C5", "ANABOLIZANTES"});
        put(l, {5, "B2", "PSICOTRÓPICAS ANOREXÍGENAS"});
    }
    const long long nProdutos = scaled(5000, k, 20);
    // Indexed by product code, with slot 0 unused. Lots, corrections, sales and formulas further
    // down look products up in these two vectors to work out their counts, always after checking
    // or drawing a code within range.
    std::vector<int> grupoDoProduto;
    std::vector<Value> formaDoProduto;
    long long produtosEscritos = 0;
    {
        auto t = table("T_PRODUTO",
                       "CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, VL_CUSTO, PC_LUCRO, QT_MINIMA, QT_MAXIMA, "
                       "FT_DILUICAO, DS_PROCEDIMENTO, CD_DCB, DT_ULT_ALT_PRECO, CD_PSICOTROPICO, NR_NCM, "
                       "NR_DENSIDADE, CD_TRIBUTACAO, TP_TRIBUTACAO, CD_BARRA, QT_DIAS, QT_ITEM, QT_RECIPIENTE, "
                       "ID_FORMA_FARMACEUTICA");
        grupoDoProduto.assign(static_cast<std::size_t>(nProdutos + 1), 0);
        formaDoProduto.assign(static_cast<std::size_t>(nProdutos + 1), Value());
        // Codes run without gaps from 1 to nProdutos, which later lets a simple range test decide
        // whether a product exists. Group 1 gets 60 in 100 directly plus a sixth of the rest,
        // about two thirds in all.
        for (long long i = 1; i <= nProdutos; ++i) {
            // Most products are raw materials of the first group.
            int grupo = r.chance(0.6) ? 1 : grupos[r.next() % grupos.size()];
            std::string ds = r.pick(kSubstancias);
            if (!r.chance(0.05)) ds += " " + std::to_string(r.range(1, 99)) + (r.chance(0.5) ? "%" : " MG");
            Date d = g.data(2015, 2024);
            grupoDoProduto[i] = grupo;
            // Some forms the target does not hold.
            formaDoProduto[i] = r.chance(0.5) ? Value() : Value(kFormas[r.next() % kFormas.size()].first);
            // The cost is drawn as a whole number and divided, giving 0.0001 to 500 in steps of a
            // ten-thousandth. The form stored last is the one remembered in formaDoProduto, so the
            // official formulas can derive their code from it.
            put(t, {i, grupo, text::left(ds, 50), g.talvez(r.pick(kUnidades), 0.03), r.range(1, 5000000) / 10000.0,
                    g.talvez(static_cast<double>(r.range(50, 400)), 0.05), g.talvez(r.range(0, 5000) / 10.0, 0.2),
                    g.talvez(r.range(0, 50000) / 10.0, 0.2),
                    r.chance(0.08) ? Value(r.pick(std::vector<double>{1.0, 10.0, 100.0, 0.5, 1000.0})) : Value(),
                    r.chance(0.03) ? Value(g.textoLongo(2000)) : g.talvez(g.textoLongo(80), 0.8),
                    g.talvez(r.digits(5), 0.7), DateTime{d, static_cast<int>(r.range(0, 23)), 30, 15, 0},
                    // The semi-finished lots always skip controlled products.
                    r.chance(0.05) && grupo != kGrupoSemiAcabado ? Value(r.range(1, 5)) : Value(), g.talvez(r.digits(8), 0.3),
                    g.talvez(r.range(5000, 15000) / 10000.0, 0.6), g.talvez(r.range(1, 5), 0.1),
                    g.talvez(r.pick(S{"000", "060", "040", "020"}), 0.3), g.talvez("789" + r.digits(10), 0.7),
                    g.talvez(r.range(30, 720), 0.4), g.talvez(r.range(1, 3), 0.5), g.talvez(r.range(30, 120), 0.5),
                    formaDoProduto[i]});
            ++produtosEscritos;
        }
        shop.expectedWritten["cb_Produto"] = produtosEscritos;
    }
    {
        // Finished goods of the other layout, under product codes the catalogue
        // also has; their products come from the finished-goods migration,
        // which has no Firebird statement, so no bar code finds its product.
        const std::set<int> lista = {1, 2, 3, 6, 8, 14, 18, 19, 20, 21, 22, 23, 25, 28, 29, 31, 33, 34, 35, 36, 38, 40, 41, 42, 44, 45, 47};
        auto p = table("cadprodu", "cod_reduzido, cod_grupo, nom_produto");
        auto b = table("cadcdbar", "cod_reduzido, cod_barra");
        for (long long i = 1; i <= nProdutos; ++i) {
            if (!r.chance(0.3)) continue;
            // A set has no random access, so the iterator walks from the start; the remainder
            // stays below the size and cannot reach the end.
            int shifted = *std::next(lista.begin(), static_cast<long>(r.next() % lista.size()));
            put(p, {i, shifted, "PRODUTO ACABADO " + std::to_string(i)});
            // One or two bar codes per finished good, all of them thirteen digits starting with
            // 789.
            int n = static_cast<int>(r.range(1, 2));
            for (int j = 0; j < n; ++j) put(b, {i, "789" + r.digits(10)});
        }
        shop.expectedWritten["cb_CodigoBarra"] = 0;
    }

    // Pharmaceutical forms, a few inactive.
    std::vector<std::string> formas;
    {
        auto t = table("T_TIPO_FORMA_FARMACEUTICA",
                       "ID_FORMA_FARMACEUTICA, NR_ORDEM, DS_FORMA_FARMACEUTICA, QT_DIAS_VALIDADE, VL_MINIMO, ID_ATIVO");
        const auto& f = kFormas;
        long long ativos = 0;
        for (std::size_t i = 0; i < f.size(); ++i) {
            bool ativo = formaAtiva(i);
            // The order written is the position plus 1, inactive forms included, the same
            // numbering that codigoForma returns. Reordering kFormas therefore changes both
            // together.
            put(t, {f[i].first, static_cast<int>(i + 1), f[i].second, g.talvez(r.range(30, 180), 0.2),
                    r.range(500, 5000) / 100.0, ativo ? "S" : "N"});
            if (ativo) {
                // Only active forms are collected, and the standard formulas and the sales draw
                // from this list. A standard formula thus gets its form's own code and not the
                // fallback.
                formas.push_back(f[i].first);
                ++ativos;
            }
        }
        // With the present list this is 19, and it does not depend on the scale.
        shop.expectedWritten["cb_formafarmaceutica"] = ativos;
    }

    // Doctors and their specialties.
    const long long nMedicos = scaled(2000, k, 5);
    {
        auto e = table("T_ESPECIALIZACAO", "CD_ESPECIALIZACAO, DS_ESPECIALIZACAO");
        // DERMATOLOGIA is there twice, as codes 1 and 14, so two of the 18 codes share a
        // description.
        const S esp = {"DERMATOLOGIA", "ENDOCRINOLOGIA", "NUTROLOGIA", "GINECOLOGIA", "PEDIATRIA", "GERIATRIA",
                       "ORTOPEDIA", "PSIQUIATRIA", "CLÍNICA MÉDICA", "HOMEOPATIA", "ODONTOLOGIA", "VETERINÁRIA",
                       "NUTRIÇÃO", "DERMATOLOGIA", "CARDIOLOGIA", "ANGIOLOGIA", "UROLOGIA", "OFTALMOLOGIA"};
        for (std::size_t i = 0; i < esp.size(); ++i) put(e, {static_cast<int>(i + 1), esp[i]});
        auto m = table("T_MEDICO",
                       "CD_MEDICO, NR_CRM, NM_MEDICO, DS_ENDERECO, NM_BAIRRO, NM_CIDADE, NM_UF, NR_CEP, NR_TELEFONE, "
                       "NR_TELEFONE_CELULAR, DS_EMAIL, DT_ANIVERSARIO, NM_UF_CONSELHO");
        auto me = table("T_MEDICO_ESPECIALIZACAO", "CD_MEDICO, CD_ESPECIALIZACAO");
        for (long long i = 1; i <= nMedicos; ++i) {
            const Cidade& cid = kCidades[r.next() % kCidades.size()];
            // Half of the doctors get "Dr. ", a quarter "Dra. " and a quarter no title, as the
            // second chance is drawn only when the first fails.
            std::string nome = (r.chance(0.5) ? "Dr. " : r.chance(0.5) ? "Dra. " : "") + g.nome();
            // The registration comes in two shapes: half read like "CRM-MG 123456", with the state
            // of the city drawn above, the rest are five bare digits or, rarely, null.
            put(m, {i, r.chance(0.5) ? Value("CRM-" + std::string(cid.uf) + " " + r.digits(6)) : g.talvez(r.digits(5), 0.05),
                    text::left(nome, 70), g.talvez(text::left(g.endereco() + ", " + std::to_string(r.range(1, 3000)), 50), 0.2),
                    g.talvez(r.pick(kBairros), 0.2), g.talvez(cid.nome, 0.1), g.talvez(cid.uf, 0.1),
                    g.talvez(g.cepPontuado(), 0.2), g.talvez(g.telefone(), 0.2), g.talvez(g.telefone(), 0.5),
                    g.talvez(g.email(nome), 0.5), g.talvez(g.data(1940, 1995), 0.4), g.talvez(cid.uf, 0.1)});
            // A doctor has none to three specialties. They are drawn independently, so the same
            // one can come twice, and some links carry a null specialty.
            int n = static_cast<int>(r.range(0, 3));
            for (int j = 0; j < n; ++j) put(me, {i, r.chance(0.05) ? Value() : Value(r.range(1, static_cast<long long>(esp.size())))});
        }
        shop.expectedWritten["cb_Medico"] = nMedicos;
    }

    // Clients (persons and companies) and their patients.
    const long long nClientes = scaled(20000, k, 10);
    {
        auto c = table("T_CLIENTE",
                       "CD_CLIENTE, NM_CLIENTE, DS_ENDERECO, NR_CEP, NR_TELEFONE, NR_TELEFONE_CELULAR, DS_OBSERVACOES, "
                       "NR_ENDERECO, DS_COMPLEMENTO, DT_NASCIMENTO, DS_EMAIL, NM_BAIRRO, NM_CIDADE, NM_UF");
        auto pf = table("T_CLIENTE_PES_FISICA", "CD_CLIENTE, NR_CPF, NR_RG");
        auto pj = table("T_CLIENTE_PES_JURIDICA", "CD_CLIENTE, NR_CNPJ");
        for (long long i = 1; i <= nClientes; ++i) {
            const Cidade& cid = kCidades[r.next() % kCidades.size()];
            // Decides which side table the client can appear in: companies go to the legal-person
            // table, others to the natural-person table, never both.
            bool empresa = r.chance(0.1);
            std::string nome = empresa ? upper(r.pick(kSobrenomes)) + " & " + upper(r.pick(kSobrenomes)) + " COMÉRCIO LTDA - ME" : g.nome();
            put(c, {i, text::left(nome, 80), g.talvez(text::left(g.endereco(), 80), 0.1), g.talvez(g.cepDigitos(), 0.15),
                    g.talvez(g.telefone(), 0.2), g.talvez(g.telefone(), 0.4),
                    r.chance(0.05) ? Value(g.textoLongo(200)) : Value(),
                    g.talvez(r.chance(0.1) ? std::string("S/N") : std::to_string(r.range(1, 99999)) + (r.chance(0.05) ? "-A" : ""), 0.1),
                    g.talvez(text::left(r.pick(S{"Apto 101", "Casa 2", "Bloco B, apartamento 1203, entrada pela rua de trás", "Sala 5"}), 40), 0.6),
                    empresa ? Value() : g.talvez(g.data(1930, 2015), 0.3), g.talvez(g.email(nome), 0.5),
                    g.talvez(r.pick(kBairros), 0.1), g.talvez(cid.nome, 0.05), g.talvez(cid.uf, 0.05)});
            if (empresa) {
                // The number is stored as a numeric value of 13 or 14 digits, so one that would
                // start with a zero is a digit short. One company in ten has no row here.
                if (r.chance(0.9)) put(pj, {i, static_cast<long long>(r.range(1000000000000LL, 99999999999999LL))});
            } else if (r.chance(0.95)) {
                // A person can have a row with a null CPF, and 5 in 100 have no row at all.
                // Neither changes the count of clients below.
                put(pf, {i, r.chance(0.9) ? Value(r.range(1000000000LL, 99999999999LL)) : Value(),
                         g.talvez("MG-" + r.digits(8), 0.4)});
            }
        }
        shop.expectedWritten["cb_Cliente"] = nClientes;
    }
    // At scale 1, patients 1 to 20000 belong to the clients of the same code, and 20001 to 30000
    // go to clients drawn at random.
    const long long nPacientes = scaled(30000, k, 10);
    std::vector<bool> pacienteAtivo;
    {
        auto p = table("T_PACIENTE", "CD_PACIENTE, CD_CLIENTE, NM_PACIENTE, DT_NASCIMENTO, ID_SEXO, NR_RG, NR_CPF, ID_SITUACAO");
        long long ativos = 0;
        pacienteAtivo.assign(static_cast<std::size_t>(nPacientes + 1), false);
        for (long long i = 1; i <= nPacientes; ++i) {
            bool ativo = r.chance(0.92);
            // Kept for the sales section: a sale for a patient who is inactive is counted there as
            // creating that patient, because only active ones are expected from this area.
            pacienteAtivo[i] = ativo;
            // The first patient of a client is the client; the rest are family.
            long long cliente = i <= nClientes ? i : r.range(1, nClientes);
            put(p, {i, cliente, text::left(g.nome() + (r.chance(0.1) ? " " + g.nome() : ""), 80), g.talvez(g.data(1930, 2023), 0.3),
                    r.chance(0.1) ? Value() : Value(r.pick(S{"M", "F", "F", "I"})), g.talvez(r.digits(9), 0.6),
                    g.talvez(g.cpf(), 0.5), ativo ? "A" : "I"});
            ativos += ativo;
        }
        shop.expectedWritten["cb_Cliente/pacientes"] = ativos;
    }

    // Agreements.
    {
        // The column names come from the harness constant, so the values below follow its order. A
        // name added there needs a value added here in the same place.
        auto a = table("CONVENIOS_ORIGEM", std::string("ORDEM, ") + test::kAgreementsSourceNames);
        const long long n = scaled(1000, k, 3);
        for (long long i = 1; i <= n; ++i) {
            const Cidade& cid = kCidades[r.next() % kCidades.size()];
            std::string nome = "CONVÊNIO " + upper(r.pick(kSobrenomes)) + " " + std::to_string(i);
            // The order column and the agreement's code both get i, so reading by either gives the
            // same sequence.
            put(a, {i, i, text::left(nome, 60), g.talvez(g.cnpj(), 0.2), g.talvez(r.digits(3) + "." + r.digits(3) + "." + r.digits(3) + "/" + r.digits(4), 0.5),
                    g.talvez(r.range(1, 28), 0.2), g.talvez(r.range(0, 300) / 10.0, 0.2), g.talvez(r.pick(kBairros), 0.1),
                    g.talvez(cid.nome, 0.1), g.talvez(text::left(g.endereco(), 60), 0.1), g.talvez(std::to_string(r.range(1, 5000)), 0.2),
                    g.talvez(text::left(g.cepPontuado(), 9), 0.1), g.talvez("Sala " + std::to_string(r.range(1, 900)), 0.7),
                    g.talvez(g.telefone(), 0.2), g.talvez(cid.uf, 0.1)});
        }
        shop.expectedWritten["cb_Convenio"] = n;
    }

    // Delivery addresses of the other layout, for about a third of the clients.
    {
        auto e = table("FC07200",
                       "CDCLI, OCENDER, DESCREND, ENDER, ENDNR, ENDCP, BAIRR, NRCEP, ENDRF, MUNIC, UNFED, NRDDD, NRTEL, "
                       "RAMAL, NRDDD2, NRTEL2, RAMAL2, NRDDDFAX, NRFAX, RAMALFAX, CTATO, CDREG, INDMALADIR, LATITUDE, "
                       "LONGITUDE, OBSENTREGA, CDMUNIBGE, HRALT, DTALT");
        long long n = 0;
        for (long long i = 1; i <= nClientes; ++i) {
            if (!r.chance(0.35)) continue;
            // Four in five of the chosen clients have one address, the others two to four. That
            // averages 1.4, so 20000 clients at a share of 0.35 give about 9800 rows.
            int enderecos = r.chance(0.8) ? 1 : static_cast<int>(r.range(2, 4));
            for (int o = 1; o <= enderecos; ++o) {
                const Cidade& cid = kCidades[r.next() % kCidades.size()];
                put(e, {i, o, g.talvez(r.pick(S{"CASA", "TRABALHO", "CASA DA MÃE", "Consultório"}), 0.3),
                        text::left(g.endereco() + (r.chance(0.02) ? " – " + g.textoLongo(200) : ""), 255),
                        g.talvez(std::to_string(r.range(1, 9999)), 0.1), g.talvez(std::string("Apto ") + std::to_string(r.range(1, 1500)), 0.6),
                        g.talvez(r.pick(kBairros), 0.1), g.talvez(g.cepPontuado(), 0.1),
                        g.talvez(std::string("Próximo à padaria"), 0.8), g.talvez(cid.nome, 0.05), g.talvez(cid.uf, 0.05),
                        g.talvez(r.digits(2), 0.3), g.talvez(r.digits(4) + "-" + r.digits(4), 0.3), Value(),
                        g.talvez(r.digits(2), 0.8), g.talvez(r.digits(9), 0.8), Value(), Value(), Value(), Value(),
                        g.talvez(text::left(g.nome(), 50), 0.7), g.talvez(r.range(1, 20), 0.5), r.pick(S{"S", "N"}),
                        g.talvez(-19.9 + r.range(-1000, 1000) / 1000.0, 0.5), g.talvez(-43.9 + r.range(-1000, 1000) / 1000.0, 0.5),
                        g.talvez(std::string("Entregar após as 14h; portão azul"), 0.8), g.talvez(r.range(1100000, 5300000), 0.4),
                        g.talvez(std::string("14:22:05"), 0.3), g.talvez(g.data(2018, 2024), 0.3)});
                ++n;
            }
        }
        shop.expectedWritten["cb_enderecoEntregaCliente"] = n;
    }
    // Makes the registers permanent before the formulas start; db goes on in a new transaction
    // with its statements still prepared.
    db.commit();

    // Standard formulas. Until the lots, every target product is in a group of
    // type 0, so a formula gets its header when one ingredient is a product.
    auto produto = [&](long long codigo) { return codigo >= 1 && codigo <= nProdutos; };
    // For a formula whose form code is 4, "%" is the only unit of these that itemAceito lets
    // through.
    const S unidadesItem = {"MG", "G", "%", "UI", "MCG", "ML", "GTS", "GRAMA"};
    {
        auto f = table("T_FORMULA",
                       "NR_FORMULA, TP_UNIDADE, DS_OBSERVACAO, DS_FORMULA, QT_RECIPIENTE, CD_PRODUTO, "
                       "ID_FORMA_FARMACEUTICA, VL_FORMULA, CD_PRO_RECIPIENTE, CD_PRO_EMBALAGEM, QT_ITEM, DS_POSOLOGIA, QT_PRODUTO");
        auto fi = table("T_FORMULA_MATERIA_PRIMA",
                        "NR_FORMULA, CD_MATERIA_PRIMA, TP_UNIDADE, QT_MATERIA_PRIMA, PC_MATERIA_PRIMA, ID_QSP, CD_SINONIMO");
        const long long n = scaled(3000, k, 5);
        const long long itens = scaled(15000, k, 10);
        // The form code by formula number, needed again when the ingredients are written in their
        // own loop after the headers.
        std::vector<long long> forma(static_cast<std::size_t>(n + 1));
        std::vector<bool> semProduto(static_cast<std::size_t>(n + 1));
        for (long long i = 1; i <= n; ++i) {
            const std::string id = formas[r.next() % formas.size()];
            forma[i] = codigoForma(Value(id));
            // A few formulas of ingredients the catalogue does not have.
            semProduto[i] = r.chance(0.03);
            put(f, {i, r.pick(S{"ML", "G", "CAP", "UN", "ml", "g ", "GRAMA"}), g.talvez(g.textoLongo(100), 0.8),
                    text::left("FÓRMULA " + r.pick(kSubstancias) + " + " + r.pick(kSubstancias), 80),
                    r.chance(0.1) ? Value(0.0) : Value(static_cast<double>(r.range(30, 120))), g.talvez(r.range(1, nProdutos), 0.3),
                    id, r.range(1000, 30000) / 100.0, Value(), Value(), g.talvez(1, 0.5),
                    g.talvez(std::string("Tomar 1 cápsula ao dia, após o almoço"), 0.5), Value()});
        }
        // A set of formula and product, so an ingredient listed twice in one formula is expected
        // once.
        std::set<std::pair<long long, long long>> escritos;
        std::set<long long> cabecalhos;
        long long anterior = 0;
        for (long long j = 0; j < itens; ++j) {
            // Spreads the items evenly and in ascending order. With 3000 formulas and 15000 items,
            // j from 0 to 4 gives formula 1, j = 5 gives formula 2 and j = 14999 gives formula
            // 3000.
            long long formula = 1 + j * n / itens;
            bool qsp = r.chance(0.15);
            // Now and then an ingredient listed twice.
            long long codigo = semProduto[formula] ? nProdutos + r.range(1, 1000)
                               : anterior && r.chance(0.02) ? anterior : r.range(1, nProdutos);
            // Remembers the row before, whichever formula it belonged to, so a repeated code can
            // also fall on the first ingredient of the next formula.
            anterior = codigo;
            const std::string unidade = r.pick(unidadesItem);
            put(fi, {formula, codigo, unidade, qsp ? 0.0 : r.range(1, 500000) / 1000.0, r.range(1, 10000) / 100.0,
                     qsp ? "S" : "N", Value()});
            // A code outside the catalogue counts neither as an item nor as a reason for a header;
            // the formula may still get one through another ingredient.
            if (!produto(codigo)) continue;
            // Recorded before the unit is tested: a known product is enough for the header, even
            // if its unit then keeps the item out.
            cabecalhos.insert(formula);
            if (itemAceito(forma[formula], unidade)) escritos.insert({formula, codigo});
        }
        shop.expectedWritten["cb_FormulaPadrao"] = static_cast<long long>(cabecalhos.size());
        shop.expectedWritten["cb_FormulaPadrao/itens"] = static_cast<long long>(escritos.size());
    }
    // Official formulas: products made of raw materials, some codes beyond
    // what the statements read, some products of none the catalogue has.
    {
        auto t = table("T_PRODUTO_FORMULA", "CD_PRODUTO, CD_MATERIA_PRIMA, TP_UNIDADE, PC_MATERIA_PRIMA, ID_QSP, CD_SINONIMO");
        // Turns a wanted number of formulas into a chance per product: at scale 1, 400 of 5000
        // products is 0.08. The actual number varies around that with the draws.
        const double parte = std::min(1.0, scaled(400, k, 3) / static_cast<double>(nProdutos));
        long long cabecalhos = 0;
        std::set<std::pair<long long, long long>> escritos;
        for (long long p = 1; p <= nProdutos; ++p) {
            if (!r.chance(parte)) continue;
            const bool semProduto = r.chance(0.1);
            // A null or inactive form yields 2 here, unlike in the standard formulas, whose forms
            // are all active.
            const long long forma = codigoForma(formaDoProduto[p]);
            const int n = static_cast<int>(r.range(1, 6));
            bool cabecalho = false;
            for (int c = 0; c < n; ++c) {
                // Both the codes above ten thousand million and those just past nProdutos fail the
                // produto test, so neither kind adds to the counts.
                const long long codigo = r.chance(0.05)  ? 10000000000LL + r.range(1, 99)
                                         : semProduto ? nProdutos + r.range(1, 1000)
                                                      : r.range(1, nProdutos);
                const std::string unidade = r.pick(S{"GRAMA", "MILIGRAMA", "%", "MILILITRO", "GTS", "UI"});
                put(t, {p, codigo, unidade, r.range(1, 100000) / 1000.0, r.pick(S{"S", "N", "N"}), Value()});
                if (!produto(codigo)) continue;
                cabecalho = true;
                if (itemAceito(forma, unidade)) escritos.insert({p, codigo});
            }
            // A product contributes one header however many known ingredients it has, and none
            // when all its codes are unknown.
            cabecalhos += cabecalho;
        }
        shop.expectedWritten["cb_FormulaPadraoOficinais"] = cabecalhos;
        shop.expectedWritten["cb_FormulaPadraoOficinais/itens"] = static_cast<long long>(escritos.size());
    }
    // Combined formulas: one header per distinct unit of a product's
    // combination rows ("UNITARIO" and no unit are not read); the items all go
    // to the first header, so they share its form.
    {
        auto t = table("T_PRODUTO_CONJUGADO", "CD_PRODUTO, CD_PRODUTO_CONJUGADO, TP_UNIDADE, ID_FORMA_FARMACEUTICA, PC_PRODUTO, ID_QSP");
        const double parte = std::min(1.0, scaled(250, k, 3) / static_cast<double>(nProdutos));
        long long cabecalhos = 0;
        std::set<std::pair<long long, long long>> escritos;
        for (long long p = 1; p <= nProdutos; ++p) {
            if (!r.chance(parte)) continue;
            // Drawn from all 22 forms, so an inactive one can come up and then counts as form code
            // 2. It is drawn once per product and shared by all its rows.
            const std::size_t f = r.next() % kFormas.size();
            const long long forma = codigoForma(Value(kFormas[f].first));
            const int n = static_cast<int>(r.range(1, 4));
            std::set<std::string> unidadesLidas;
            std::set<long long> itens;
            bool cabecalho = false;
            for (int c = 0; c < n; ++c) {
                const long long codigo = r.chance(0.05) ? 10000000000LL + r.range(1, 99)
                                         : r.chance(0.05) ? nProdutos + r.range(1, 1000)
                                                          : r.range(1, nProdutos);
                const Value unidade = r.chance(0.03) ? Value() : Value(r.pick(S{"GRAMA", "MILILITRO", "%", "UNITARIO", "GRAMA"}));
                put(t, {p, codigo, unidade, kFormas[f].first, r.range(1, 100000) / 1000.0, r.pick(S{"S", "N", "N"})});
                // Rows that are not read must be left out before the unit is collected, or they
                // would add a header of their own.
                if (unidade.isNull() || unidade.asText() == "UNITARIO") continue;
                // The unit is noted before the product is checked. A product with a known code in
                // GRAMA and an unknown one in "%" is thus expected to give two headers but only
                // one item.
                unidadesLidas.insert(unidade.asText());
                if (!produto(codigo)) continue;
                cabecalho = true;
                // The key has no unit in it, so the same combined product under two units counts
                // as one item.
                if (itemAceito(forma, unidade.asText())) escritos.insert({p, codigo});
            }
            // Rows in GRAMA, MILILITRO and GRAMA, at least one with a known product, give 2; with
            // no known product the units are ignored.
            if (cabecalho) cabecalhos += static_cast<long long>(unidadesLidas.size());
        }
        shop.expectedWritten["cb_FormulaPadraoConjugada"] = cabecalhos;
        shop.expectedWritten["cb_FormulaPadraoConjugada/itens"] = static_cast<long long>(escritos.size());
    }
    db.commit();

    // Lots, their validity around today: the lots read keep stock and are
    // still valid. The semi-finished and packaging lots read the source
    // branch 1 and take the products of the groups the technician classifies
    // as semi-finished and packaging; the homeopathy lots those left in
    // groups of type 0.
    const Date dia = hoje();
    // Tells the sales section whether the lots have already brought branch 1 into the target, so
    // that the branch is not expected a second time.
    bool filialDosLotes = false;
    // Per product with lots the first lot page writes: how much an order may
    // take from each of them, its quantity over its correction factor.
    std::map<long long, double> folgaDosLotes;
    // Expects a code within the catalogue, because it indexes grupoDoProduto directly.
    auto tipoZero = [&](long long p) { return grupoDoProduto[p] != kGrupoSemiAcabado && grupoDoProduto[p] != kGrupoEmbalagem; };
    {
        auto l = table("T_PRODUTO_LOTE",
                       "CD_EMPRESA, CD_PRODUTO, NR_LOTE, CD_FORNECEDOR, DT_RECEBIMENTO, DT_FABRICACAO, DT_VALIDADE, "
                       "FT_DILUICAO, NR_DENSIDADE, QT_ESTOQUE, QT_UTR_UI, QT_UFC, TP_UNIDADE_UFC, ES_DINAMIZACAO, "
                       "NR_DINAMIZACAO, ID_LOTE_USO");
        const long long lotes = scaled(20000, k, 10);
        long long lidos = 0, semi = 0, embalagem = 0;
        for (long long i = 1; i <= lotes; ++i) {
            // Validity runs from 540 days ago to 900 days ahead, so 901 of 1441 possible days are
            // still valid. Together with the 78 in 100 lots that have stock, about 49 in 100 are
            // read, some 9800 of 20000 at scale 1.
            const Date validade = somarDias(dia, r.range(-540, 900));
            const Date fab = somarDias(validade, -r.range(180, 1080));
            const int empresa = r.chance(0.9) ? 1 : 2;
            const long long p = r.range(1, nProdutos);
            const Value estoque = r.chance(0.2) ? Value(0.0) : r.chance(0.02) ? Value() : Value(r.range(1, 1000000) / 100.0);
            // Assigned inside the braced list below, where the column needs it, and read again
            // afterwards for the correction factor.
            Value diluicao;
            put(l, {empresa, p, text::left(r.digits(6) + "/" + std::to_string(fab.year) + (r.chance(0.05) ? "-REANÁLISE-" + r.digits(12) : ""), 30),
                    g.talvez(r.range(1, nFornecedores), 0.1), fab, fab, validade,
                    diluicao = r.chance(0.1) ? Value(r.pick(std::vector<double>{0.0, 1.0, 10.0, 100.0})) : Value(),
                    g.talvez(r.range(0, 15000) / 10000.0, 0.7),
                    estoque, g.talvez(r.range(0, 2000000) / 1000.0, 0.9),
                    g.talvez(r.range(0, 100) / 1.0, 0.9), g.talvez(1.0, 0.9), g.talvez(std::string("CH"), 0.95),
                    g.talvez(r.range(1, 30), 0.95), r.chance(0.3) ? "S" : "N"});
            // Null stock is tested first, because the next condition reads it as a number. A lot
            // that fails any of these adds neither to the counts nor to the room for orders.
            if (estoque.isNull() || estoque.asDouble() <= 0 || !naoAntes(validade, dia)) continue;
            ++lidos;
            // A dilution of 0 or 1 is written as none; the lot choice takes none as 1.
            const double fator = diluicao.isNull() ? 1 : std::max(1.0, diluicao.asDouble());
            // The subtracted cent and the factor 0.999 leave a margin for rounding. A stock of 100
            // with dilution 10 gives 99.99 / 10 * 0.999, about 9.989. A stock of 0.01 leaves no
            // room at all.
            const double folga = (estoque.asDouble() - 0.01) / fator * 0.999;
            auto [f, nova] = folgaDosLotes.emplace(p, folga);
            // Keeps the smallest room among the product's lots, so a quantity that fits here fits
            // whichever of them is chosen.
            if (!nova) f->second = std::min(f->second, folga);
            // Lots of branch 2 count for the first lot page and for the room above, but not for
            // the semi-finished and packaging counts below.
            if (empresa != 1) continue;
            semi += grupoDoProduto[p] == kGrupoSemiAcabado;
            embalagem += grupoDoProduto[p] == kGrupoEmbalagem;
        }
        shop.expectedWritten["cb_Lote"] = lidos;
        // However many lots are read, one new branch is expected, and none when there are no lots.
        shop.expectedWritten["cb_Lote/filial"] = lidos > 0 ? 1 : 0;
        filialDosLotes = lidos > 0;
        shop.expectedWritten["cb_LoteSemiAcabado"] = semi;
        shop.expectedWritten["cb_LoteEmbalagem"] = embalagem;
    }
    {
        auto h = table("FC038A1", "CDFIL, CDPRO, NRLOT, DTENT, DTVAL, UNIHP, POTENCIA, STLOT");
        const long long lotes = scaled(3000, k, 10);
        long long lidos = 0;
        for (long long i = 1; i <= lotes; ++i) {
            const Date validade = somarDias(dia, r.range(-300, 900));
            const int filial = r.chance(0.9) ? 1 : 2;
            const long long p = r.range(1, nProdutos);
            put(h, {filial, p, "H" + std::to_string(i) + "/" + r.digits(4), g.talvez(somarDias(validade, -r.range(30, 700)), 0.05),
                    validade, g.talvez(r.pick(S{"CH", "DH", "LM", "K"}), 0.1), g.talvez(r.range(1, 200), 0.1),
                    r.pick(S{"L", "L", "E", "I"})});
            // Branch, validity and group decide the count; the state letter, unit and potency vary
            // without affecting it.
            lidos += filial == 1 && naoAntes(validade, dia) && tipoZero(p);
        }
        shop.expectedWritten["cb_LoteHomeopatia"] = lidos;
    }
    db.commit();

    // The corrections' sources: raw-material synonyms, pairs of incompatible
    // products of another layout (only group 3 is read; a product is never
    // incompatible with itself) and its per-branch minimum stock, of which
    // the passes read branch 8.
    const long long nSinonimos = scaled(8000, k, 10);
    {
        // The codes 1 to nSinonimos are drawn again by the raw materials of the sales.
        auto s = table("T_MATERIA_PRIMA_SINONIMO", "CD_SINONIMO, CD_PRODUTO, DS_SINONIMO, FT_EQUIVALENCIA");
        long long gravados = 0;
        for (long long i = 1; i <= nSinonimos; ++i) {
            const long long p = r.chance(0.05) ? nProdutos + r.range(1, 1000) : r.range(1, nProdutos);
            const std::string ds = r.pick(kSubstancias) + (r.chance(0.05) ? " – " + g.textoLongo(60) : " SINÔNIMO " + std::to_string(i));
            put(s, {i, p, g.talvez(text::left(ds, 50), 0.05), g.talvez(r.range(1, 40000) / 10000.0, 0.3)});
            // A synonym of an unknown product stays in the source as a row that is not expected in
            // the target. A null description or factor does not exclude it.
            gravados += produto(p);
        }
        shop.expectedWritten["cb_AcertaSinonimo"] = gravados;
    }
    {
        auto t = table("FC03300", "CDPRO, CDICP, GRICP");
        const long long n = scaled(3000, k, 10);
        std::set<std::pair<long long, long long>> pares;
        // Declared outside the loop so that a later row can reuse the previous pair; p = 0 marks
        // that there is none yet.
        long long p = 0, c = 0;
        for (long long j = 0; j < n; ++j) {
            // Now and then the same pair twice.
            if (!(p && r.chance(0.05))) {
                p = r.chance(0.03) ? nProdutos + r.range(1, 1000) : r.range(1, nProdutos);
                c = r.chance(0.03) ? nProdutos + r.range(1, 1000) : r.chance(0.02) ? p : r.range(1, nProdutos);
            }
            // Nine rows in ten are of group 3, about 3 in 100 have no group and 7 in 100 are of
            // group 1.
            const Value grupo = r.chance(0.1) ? (r.chance(0.3) ? Value() : Value(1)) : Value(3);
            put(t, {p, c, grupo});
            // The pair is ordered, so (3, 7) and (7, 3) count as two, while a repeated (3, 7)
            // counts once. A repeat draws its group anew, and one row of group 3 is enough.
            if (!grupo.isNull() && grupo.asInt() == 3 && produto(p) && produto(c) && p != c) pares.insert({p, c});
        }
        shop.expectedWritten["cb_incompatibilidade"] = static_cast<long long>(pares.size());
    }
    {
        auto t = table("fc03100", "CDFIL, CDPRO, ESTMI");
        long long comMinimo = 0;
        for (long long p = 1; p <= nProdutos; ++p) {
            // Rows of branch 1 are there to be passed over and do not touch the count.
            if (r.chance(0.6)) put(t, {1, p, r.range(0, 5000) / 10.0});
            if (!r.chance(0.4)) continue;
            // Two values of one product, one of them perhaps NULL: the pass takes the first of them sorted.
            const int n = r.chance(0.1) ? 2 : 1;
            for (int j = 0; j < n; ++j) put(t, {8, p, r.chance(0.1) ? Value() : Value(r.range(0, 5000) / 10.0)});
            // Counted per product, not per row: two values for one product add 1, and so does a
            // single null value.
            ++comMinimo;
        }
        // Minimum stocks of products outside the catalogue, written for the branch that is read
        // but left out of the count.
        for (int j = 0; j < 5; ++j) put(t, {8, nProdutos + r.range(1, 1000), 1.0});
        shop.expectedWritten["cb_estoqueminimo"] = comMinimo;
    }
    {
        // The price and description passes rewrite every migrated product;
        // the two filtered by group are given the raw-material group.
        long long doGrupo = 0;
        for (long long p = 1; p <= nProdutos; ++p) doGrupo += grupoDoProduto[p] == kGrupoMateriaPrima;
        shop.expectedWritten["cb_atualizapreco"] = produtosEscritos;
        shop.expectedWritten["cb_descricaorotulo"] = produtosEscritos;
        shop.expectedWritten["cb_DescricaoProduto"] = doGrupo;
        shop.expectedWritten["cb_CustoVendaProduto"] = doGrupo;
    }
    db.commit();

    // Sales of five years at two branches, each numbering its budgets on its
    // own, so that they share numbers, now and then also the day. Read are
    // those of the page's range with a promised date, a patient and a
    // positive number; written, of those, the ones whose number is a whole
    // 32-bit number.
    {
        const long long vendas = scaled(100000, k, 10);
        const long long formulasVenda = scaled(250000, k, 20);
        const long long itensVenda = scaled(1000000, k, 50);
        auto v = table("T_ORCAMENTO", "CD_EMPRESA, NR_ORCAMENTO, DT_ORCAMENTO, DT_PROMETIDA, CD_CLIENTE, CD_PACIENTE, VL_ORCAMENTO");
        auto vi = table("T_ORC_ITEM",
                        "CD_EMPRESA, NR_ORCAMENTO, NR_ITEM, CD_MEDICO, DT_ENTREGA, DS_OBSERVACAO, ID_FORMA_FARMACEUTICA, "
                        "ID_RECIPIENTE, QT_RECIPIENTE, QT_VOLUME, TP_UNIDADE_VOLUME, QT_EMBALAGEM, DS_POSOLOGIA, "
                        "NR_REGISTRO, VL_ITEM, DS_ROTULO");
        auto vm = table("T_ORC_MATERIA_PRIMA",
                        "CD_EMPRESA, NR_ORCAMENTO, NR_ITEM, NR_ORDEM_RECEITA, CD_PRODUTO, CD_SINONIMO, "
                        "TP_UNIDADE_MAN_ORC, QT_MANIPULADA_ORC, PC_FORMULA_ORC, ID_QSP_ORC, QT_DOSAGEM, TP_UNIDADE_DOS");
        // The active forms plus three extra codes. SA is active already, so it is drawn twice as
        // often as the others; C and ZZ are not in kFormas.
        const S formasVenda = [&] {
            S f = formas;
            for (const char* extra : {"C", "SA", "ZZ"}) f.push_back(extra);
            return f;
        }();
        long long numero1 = 0, numero2 = 0, ultimoNumero1 = 0;
        Date ultimoDia1{};
        // The numbers already used at branch 2, both its own and those borrowed from branch 1, so
        // that none is given twice within that branch.
        std::set<long long> numerosFilial2;
        std::set<long long> filiaisNaFaixa, pacientesCriados, medicosCriados;
        long long gravadas = 0, formulasGravadas = 0, itensGravados = 0, embalagens = 0;
        long long formulaFeita = 0, itemFeito = 0;
        for (long long i = 1; i <= vendas; ++i) {
            // Spreads the sales over 2020 to 2024 in order: of 100000, the first 20000 fall in
            // 2020 and the last in 2024. Inside this loop the name dia hides the outer one, which
            // holds today.
            Date dia{2020 + static_cast<int>((i - 1) * 5 / vendas), static_cast<int>(r.range(1, 12)), static_cast<int>(r.range(1, 28))};
            int empresa = 1;
            double numero = 0;
            if (r.chance(0.15)) {
                empresa = 2;
                // Borrows the latest regular number of branch 1 together with its day, giving two
                // sales that differ only by branch. It needs such a number to exist and to be
                // unused at branch 2.
                if (ultimoNumero1 && r.chance(0.3) && !numerosFilial2.count(ultimoNumero1)) {
                    numero = static_cast<double>(ultimoNumero1);
                    dia = ultimoDia1;
                } else {
                    // Steps over numbers that were borrowed earlier; without this a borrowed 5
                    // could meet branch 2's own 5.
                    do ++numero2;
                    while (numerosFilial2.count(numero2));
                    numero = static_cast<double>(numero2);
                }
                numerosFilial2.insert(static_cast<long long>(numero));
            } else if (r.chance(0.004)) {
                // Uses up a whole number for the fraction, so 7.5 is not followed by 7. It does
                // not become ultimoNumero1, so branch 2 borrows only regular numbers.
                numero = static_cast<double>(++numero1) + 0.5;  // typed with a fraction
            } else if (r.chance(0.002)) {
                numero = 3000000000.0 + static_cast<double>(i);  // beyond 32 bits
            } else if (r.chance(0.002)) {
                numero = -static_cast<double>(i);
            } else {
                numero = static_cast<double>(++numero1);
                ultimoNumero1 = numero1;
                ultimoDia1 = dia;
            }
            const bool semData = r.chance(0.002);
            // Two days after the sale but capped at day 28, so the date stays within the month.
            const Value prometida = r.chance(0.03) ? Value() : Value(Date{dia.year, dia.month, std::min(28, dia.day + 2)});
            const Value cliente = r.chance(0.02)   ? Value()
                                  : r.chance(0.02) ? Value(nClientes + r.range(1, 500))
                                                   : Value(r.range(1, nClientes));
            const Value paciente = r.chance(0.02)   ? Value()
                                   : r.chance(0.01) ? Value(nPacientes + r.range(1, 200))
                                                    : Value(r.range(1, nPacientes));
            put(v, {empresa, numero, semData ? Value() : Value(dia), prometida, cliente, paciente, r.range(1000, 100000) / 100.0});
            // Looks at the date alone: a branch is expected even if none of its sales has the
            // patient or number needed to be written.
            if (!semData) filiaisNaFaixa.insert(empresa);
            // A sale numbered 7.5 or 3000000001 is read but not written, and a negative one is not
            // even read. The source gets a row in all these cases.
            const bool lida = !semData && !prometida.isNull() && !paciente.isNull() && numero > 0;
            const bool grava = lida && numero == std::floor(numero) && numero <= 2147483647.0;
            gravadas += grava;

            // A running total rather than a count per sale, so rounding does not accumulate: with
            // 250000 formulas for 100000 sales the totals are 2, 5, 7, 10, and sales alternate
            // between two and three. The products need 64 bits.
            const long long ateFormula = i * formulasVenda / vendas;
            for (int item = 1; formulaFeita < ateFormula; ++item, ++formulaFeita) {
                // The source item numbers have gaps; the formulas are numbered 1, 2, 3.
                const int nrItem = 2 * item - 1;
                const Value medico = r.chance(0.1)    ? Value()
                                     : r.chance(0.01) ? Value(0)
                                     : r.chance(0.02) ? Value(nMedicos + r.range(1, 100))
                                                      : Value(r.range(1, nMedicos));
                put(vi, {empresa, numero, nrItem, medico, dia, g.talvez(std::string("Urgente – cliente retira às 17h"), 0.9),
                         g.talvez(r.pick(formasVenda), 0.03), g.talvez(std::string("FR"), 0.7), g.talvez(r.range(30, 120), 0.5),
                         r.range(1000, 20000) / 100.0, g.talvez(r.pick(S{"ML", "G", "CAP", "ml", "GR", "MILILITRO", "UI", "GRAMA", "CH"}), 0.05),
                         r.range(1, 3),
                         g.talvez(std::string("Aplicar 2 vezes ao dia nas áreas afetadas, evitando exposição ao sol – ") +
                                      std::to_string(r.range(1, 40)) + (r.chance(0.1) ? " " + g.textoLongo(120) : ""), 0.4),
                         g.talvez(r.range(1, 999999), 0.3), r.range(1000, 50000) / 100.0,
                         g.talvez(text::left(g.nome() + (r.chance(0.2) ? "\r\nUSO EXTERNO" : " – uso externo"), 200), 0.5)});
                // The rows go into the source for any sale, but only those of sales that are
                // written add to the expected counts.
                if (grava) {
                    ++formulasGravadas;
                    const long long pac = paciente.asInt();
                    // The first test guards the index: a code beyond the catalogue must not reach
                    // pacienteAtivo. The set makes a patient with several formulas count once.
                    if (pac > nPacientes || !pacienteAtivo[pac]) pacientesCriados.insert(pac);
                    // Only codes past the last doctor create one; a null doctor and the code 0 do
                    // not.
                    if (!medico.isNull() && medico.asInt() > nMedicos) medicosCriados.insert(medico.asInt());
                }
                // The same running total one level down; the 1 is added because formulaFeita does
                // not yet include this formula. At scale 1 it gives 4, 8, 12, so four materials
                // each.
                const long long ateItem = (formulaFeita + 1) * itensVenda / formulasVenda;
                for (int ordem = 1; itemFeito < ateItem; ++ordem, ++itemFeito) {
                    // Only the first material of a formula can carry a dosage, and it does in 30
                    // of 100 cases. Quantity and unit of the dosage hang on this one flag, so a
                    // row without a dose has neither.
                    const bool dose = ordem == 1 && r.chance(0.3);
                    const long long p = r.chance(0.02) ? nProdutos + r.range(1, 1000) : r.range(1, nProdutos);
                    const Value quantidade = r.chance(0.03) ? Value() : r.chance(0.05) ? Value(0.0) : Value(r.range(1, 1000000) / 1000.0);
                    put(vm, {empresa, numero, nrItem, ordem, p, g.talvez(r.range(1, nSinonimos), 0.95),
                             r.pick(S{"MG", "G", "%", "UI", "MCG", "ML", "GTS", "CH", "DH", "MILILITRO", "GRAMA", "TM", " ch "}),
                             quantidade, g.talvez(r.range(1, 10000) / 100.0, 0.7), r.chance(0.1) ? "S" : "N",
                             dose ? Value(r.range(1, 500) / 1.0) : Value(),
                             dose ? g.talvez(r.pick(S{"MG", "MILILITRO", "UI", " mililitro", "LITRO"}), 0.1) : Value()});
                    if (!grava) continue;
                    // produto(p) comes first because it guards the index. A material of an unknown
                    // product fails the test and is counted as an ordinary item, not dropped.
                    if (produto(p) && grupoDoProduto[p] == kGrupoVendaEmbalagem) ++embalagens;
                    else ++itensGravados;
                }
                // Now and then a raw material of an item the budget does not have.
                if (r.chance(0.002)) put(vm, {empresa, numero, nrItem + 1, 1, r.range(1, nProdutos), Value(), "G", 1.0, Value(), "N", Value(), Value()});
            }
        }
        // Branch 1 already came with the lots, so the sales are not expected to add it again.
        // Without any lots read it stays in the set.
        if (filialDosLotes) filiaisNaFaixa.erase(1);
        shop.expectedWritten["cb_venda"] = gravadas;
        shop.expectedWritten["cb_venda/formulas"] = formulasGravadas;
        shop.expectedWritten["cb_venda/itens"] = itensGravados;
        shop.expectedWritten["cb_venda/embalagens"] = embalagens;
        shop.expectedWritten["cb_venda/pacientes"] = static_cast<long long>(pacientesCriados.size());
        shop.expectedWritten["cb_venda/medicos"] = static_cast<long long>(medicosCriados.size());
        shop.expectedWritten["cb_venda/filiais"] = static_cast<long long>(filiaisNaFaixa.size());
        // The sales' placeholder product (group 1, code 1000000, "EXCLUIDO"),
        // which a target gets at its first sales.
        shop.expectedWritten["cb_venda/produtos"] = 1;
    }
    // The last write to the file; what follows only fills the returned Shop.
    db.commit();

    // Lot in use: every lot is reset, a product's and branch's lots at a time.
    shop.expectedWritten["cb_LoteUso"] = shop.expectedWritten["cb_Lote"] + shop.expectedWritten["cb_LoteSemiAcabado"] +
                                         shop.expectedWritten["cb_LoteEmbalagem"] +
                                         shop.expectedWritten["cb_LoteHomeopatia"];

    // The production orders open in the target at the shop's branch, of this
    // year and the last, a few items each. Every lot a product has at the
    // branch holds what all its items take, so each product's items share one
    // lot: the one in use, else the one of the earliest validity. A few items
    // are of products with no lot, a few already weighed on a lot.
    {
        const long long nOrdens = scaled(3000, k, 5);
        // Splits the catalogue by whether a readable lot exists. Either list may be empty at small
        // scales, which the choices below allow for.
        std::vector<long long> comLote, semLote;
        for (long long p = 1; p <= nProdutos; ++p) (folgaDosLotes.count(p) ? comLote : semLote).push_back(p);
        // What the items so far have taken per product, over all orders; a product not seen yet
        // starts at 0.
        std::map<long long, double> tomado;
        std::set<long long> produtosComLote;
        long long reescritos = 0;
        // One counter per year, index 0 for this year and 1 for the last, so the numbering starts
        // at 1 in both.
        int numero[2] = {0, 0};
        for (long long o = 1; o <= nOrdens; ++o) {
            // The first quarter of the orders belongs to last year: 750 of 3000.
            const int doAnoPassado = o <= nOrdens / 4 ? 1 : 0;
            const int ano = dia.year - doAnoPassado;
            const int nr = ++numero[doAnoPassado];
            shop.ordens.push_back({ano, nr, 1, r.chance(0.05) ? std::nullopt : std::optional<Date>(somarDias(dia, r.range(15, 180)))});
            const int itens = static_cast<int>(r.range(1, 6));
            for (int it = 1; it <= itens; ++it) {
                ItemOrdemProducao item{ano, nr, it};
                item.quantidade = r.chance(0.1) ? static_cast<double>(r.range(100, 1000)) : r.range(1, 5000) / 100.0;
                item.fatorCorrecao = r.chance(0.8) ? 1.0 : r.pick(std::vector<double>{1.05, 1.1, 1.25});
                // A single draw splits the cases: below 0.08 a weighed item, up to 0.13 a product
                // without a lot, otherwise one with a lot. If the list a case needs is empty, the
                // later conditions are tried with the same u.
                const double u = r.real();
                if (u < 0.08 && !comLote.empty()) {
                    item.pesado = true;
                    // A weighed item takes nothing from tomado and is not counted as rewritten, so
                    // its product may be any that has a lot.
                    item.produto = r.pick(comLote);
                } else if (u < 0.13 && !semLote.empty()) {
                    item.produto = r.pick(semLote);
                } else if (!comLote.empty()) {
                    // A product whose lots still hold the item.
                    const std::size_t inicio = r.next() % comLote.size();
                    // Goes once around the list from a random start and stops at the first product
                    // with room, so it ends even when none has any; item.produto then stays 0.
                    for (std::size_t j = 0; j < comLote.size() && !item.produto; ++j) {
                        const long long p = comLote[(inicio + j) % comLote.size()];
                        // With room for 9.989 and 6 already taken, an item of 4 would make 10 and
                        // moves on to the next product, while one of 3 fits.
                        if (tomado[p] + item.quantidade <= folgaDosLotes[p]) item.produto = p;
                    }
                    if (item.produto) {
                        tomado[item.produto] += item.quantidade;
                        produtosComLote.insert(item.produto);
                    }
                }
                // An item for which no product was found is left out, so the item numbers of an
                // order can have gaps.
                if (!item.produto) continue;
                // Items of products without a lot count here as well; only those already weighed
                // do not.
                reescritos += !item.pesado;
                shop.itensOrdem.push_back(item);
            }
        }
        // All orders are counted, including any that ended up without items.
        shop.expectedWritten["cb_DefineLoteOrdem"] = nOrdens;
        shop.expectedWritten["cb_DefineLoteOrdem/itens"] = reescritos;
        // One lot per distinct product, since the items of a product share theirs.
        shop.expectedWritten["cb_DefineLoteOrdem/lotes"] = static_cast<long long>(produtosComLote.size());
    }
    // Covers creating the schema as well as the rows and the orders, but not the closing of the
    // connection, which happens on return.
    shop.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return shop;
}

}  // namespace rd::bench
