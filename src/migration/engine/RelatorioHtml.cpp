/*
 * Turns the record of a run into a single HTML page, writes it to a folder and finds the newest
 * one there again. RelatorioHtml builds the page in memory from the areas and their totals,
 * passing the record's text through EscaparHtml and its figures through the Brazilian number
 * formats. GravarRelatorio derives the file name from the run's start, adds a mark for a rehearsal
 * and steps past names already in use. UltimoRelatorio recognises reports by that same prefix,
 * mark and extension, so the naming and the search have to change together.
 */
#include "migration/engine/RelatorioHtml.h"

#include "data/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace rd {
namespace {

namespace fs = std::filesystem;

const char* const kPrefixo = "RelatorioMigracao-";
// A rehearsal's report is named apart, so that it is never taken for a run's.
const char* const kEnsaio = "-ensaio";

// The names are escaped here, but `classe` goes into the attribute as it is, so it has to be a
// plain class name. No figures give an empty cell rather than an empty list.
std::string lista(const std::vector<std::pair<std::string, long long>>& figuras, const char* classe) {
    if (figuras.empty()) return "";
    std::string out = "<ul>";
    for (const auto& [nome, n] : figuras)
        out += "<li><span class=\"" + std::string(classe) + "\">" + EscaparHtml(nome) + "</span>: <span class=\"qtd\">" +
               NumeroBr(n) + "</span></li>";
    return out + "</ul>";
}

// Two areas that log under one name (two corrections of the products) are
// told apart by their options.
std::vector<std::string> titulos(const std::vector<RegistroArea>& areas) {
    std::vector<std::string> t;
    for (const RegistroArea& a : areas) {
        int iguais = 0;
        for (const RegistroArea& b : areas) iguais += b.nome == a.nome;
        // The option is added only where the name is shared and the option says something the name
        // does not.
        t.push_back(iguais > 1 && !a.opcao.empty() && a.opcao != a.nome ? a.nome + " (" + a.opcao + ")" : a.nome);
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
        int n = 1;
        // Counts the earlier titles that are equal or already numbered from this one: three areas
        // titled "A" become "A", "A #2" and "A #3".
        for (std::size_t j = 0; j < i; ++j) n += t[j] == t[i] || t[j].rfind(t[i] + " #", 0) == 0;
        if (n > 1) t[i] += " #" + std::to_string(n);
    }
    return t;
}

// Short times keep two decimals (5.25 gives "5,25 s"), longer ones become hours, minutes and
// seconds (3725.4 gives "01:02:05"). Rounding comes before the split, so 119.7 reads "00:02:00"
// and never shows 60 seconds.
std::string tempo(double segundos) {
    if (segundos < 60) return DecimalBr(segundos, 2) + " s";
    const long long total = static_cast<long long>(std::llround(segundos));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return buf;
}

// `texto` is inserted as markup, since some cells hold lists; callers escape plain text first.
std::string celula(const std::string& classe, const std::string& texto) {
    return "<td class=\"" + classe + "\">" + texto + "</td>";
}

// A CSS length: a point whatever the process's locale.
std::string largura(double pct) {
    // Works in whole tenths, so no locale's decimal comma can get in: 66.666 becomes 667 and then
    // "66.7".
    const long long decimos = std::llround(std::clamp(pct, 0.0, 100.0) * 10);
    return std::to_string(decimos / 10) + "." + std::to_string(decimos % 10);
}

// The dash tells a count nobody gave from a real 0.
std::string opcional(const std::optional<long long>& n) { return n ? NumeroBr(*n) : "—"; }

// The selectors match the class names written by RelatorioHtml; renaming one there without this
// loses its styling.
const char* const kEstilo =
    "body{font-family:Arial,Helvetica,sans-serif;font-size:14px;margin:24px;color:#222}"
    "h1{font-size:20px;margin:0 0 4px}h2{font-size:16px;margin:24px 0 8px}"
    "p.run{margin:0 0 16px;color:#555}"
    "table{border-collapse:collapse;width:100%}"
    "th,td{border:1px solid #bbb;padding:4px 8px;text-align:left;vertical-align:top}"
    "th{background:#eee}td.n{text-align:right;white-space:nowrap}"
    "tr.falha td{background:#fdecea}tr.interrompida td{background:#fff6dd}"
    "td.motivos ul{margin:0;padding-left:16px}td.falha{color:#a40000}"
    "td.log{font-family:monospace;font-size:12px;color:#555}"
    ".grafico{margin-top:8px}.barra{display:flex;align-items:center;margin:3px 0}"
    ".barra .rotulo{width:260px;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}"
    ".barra .trilho{flex:1;background:#f2f2f2;height:16px}"
    ".barra .cheia{background:#3a7bd5;height:16px}.barra .falhou{background:#c0392b}"
    ".barra .valor{width:90px;text-align:right;padding-left:8px;white-space:nowrap}"
    "p.ensaio{background:#fff6dd;border:1px solid #e0c060;padding:6px 8px}"
    "table.cabecalho{width:auto;margin-bottom:8px}table.cabecalho th{text-align:left;font-weight:normal}";

}  // namespace

// Quotes are escaped too, so the result also fits inside an attribute. The bytes of a multi-byte
// UTF-8 character never equal these ASCII characters and pass through whole.
std::string EscaparHtml(const std::string& texto) {
    std::string out;
    out.reserve(texto.size());
    for (char c : texto) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        // Dropped so that a CR LF pair gives one line break, from its LF.
        case '\r': break;
        case '\n': out += "<br/>"; break;
        default: out += c;
        }
    }
    return out;
}

std::string NumeroBr(long long n) {
    const bool negativo = n < 0;
    std::string d = std::to_string(negativo ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < d.size(); ++i) {
        // A point goes in wherever a multiple of three digits is left: in 12345 that is before the
        // 3, giving "12.345".
        if (i > 0 && (d.size() - i) % 3 == 0) out += '.';
        out += d[i];
    }
    return negativo ? "-" + out : out;
}

std::string DecimalBr(double v, int casas) {
    const double escala = std::pow(10.0, casas);
    // Rounding the scaled value lets a carry reach the whole part: 1.999 with two places becomes
    // 200 and then "2,00".
    const long long inteiro = std::llround(v * escala);
    std::string out = NumeroBr(inteiro / static_cast<long long>(escala));
    if (casas > 0) {
        std::string frac = std::to_string(std::llabs(inteiro % static_cast<long long>(escala)));
        // Restores the leading zeros the remainder lost: 1.05 with two places leaves 5, padded to
        // "05".
        frac.insert(0, static_cast<std::size_t>(casas) - std::min<std::size_t>(frac.size(), casas), '0');
        out += "," + frac;
    }
    return out;
}

std::string NomeRelatorio(const std::string& data, const std::string& hora) {
    // dd/mm/yyyy: the name reads year first, so the files sort by date.
    const std::string d = text::digitsOnly(data);
    // A date without exactly eight digits is not rearranged; its digits go into the name in the
    // order given.
    const std::string ymd = d.size() == 8 ? d.substr(4, 4) + d.substr(2, 2) + d.substr(0, 2) : d;
    return kPrefixo + ymd + "-" + text::digitsOnly(hora) + ".html";
}

// Touches no file, so the page can be built without being saved. The areas are walked once for the
// totals and again for the rows, and the titles worked out in between serve the table, the created
// rows and the chart by the same index.
std::string RelatorioHtml(const RegistroExecucao& r) {
    std::string h;
    h += "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\"/>\n";
    h += "<title>Relatório da migração " + EscaparHtml(r.inicio) + "</title>\n";
    h += "<style>" + std::string(kEstilo) + "</style>\n</head>\n<body>\n";
    h += r.ensaio.empty() ? "<h1>Relatório da migração</h1>\n" : "<h1>Relatório do ensaio da migração</h1>\n";
    h += "<p class=\"run\">Início: " + EscaparHtml(r.inicio) + " &#8212; Fim: " + EscaparHtml(r.fim) + "</p>\n";
    if (!r.ensaio.empty()) h += "<p class=\"ensaio\">" + EscaparHtml(r.ensaio) + "</p>\n";
    h += "<table class=\"cabecalho\">\n";
    h += "<tr id=\"origem\"><th>Origem</th><td>" + EscaparHtml(r.origem) + "</td></tr>\n";
    h += "<tr id=\"destino\"><th>Destino</th><td>" + EscaparHtml(r.destino) + "</td></tr>\n";
    std::string opcoes;
    for (const std::string& o : r.opcoes) opcoes += (opcoes.empty() ? "" : ", ") + EscaparHtml(o);
    h += "<tr id=\"opcoes\"><th>Opções</th><td>" + opcoes + "</td></tr>\n";
    if (!r.parametros.empty()) {
        std::string ps = "<ul>";
        for (const auto& [rotulo, valor] : r.parametros)
            ps += "<li><span class=\"parametro\">" + EscaparHtml(rotulo) + "</span> <span class=\"valor\">" +
                  EscaparHtml(valor) + "</span></li>";
        h += "<tr id=\"parametros\"><th>Parâmetros</th><td>" + ps + "</ul></td></tr>\n";
    }
    h += "</table>\n";
    const std::vector<std::string> nomes = titulos(r.areas());

    long long lidas = 0, gravadas = 0, ignoradas = 0;
    bool algumaLida = false;
    double segundos = 0;
    int falhas = 0;
    for (const RegistroArea& a : r.areas()) {
        lidas += a.lidas.value_or(0);
        // Areas with no read count add 0 to the sum; this flag lets the total show a dash when
        // none of them had one.
        algumaLida = algumaLida || a.lidas.has_value();
        gravadas += a.gravadas;
        ignoradas += a.totalIgnoradas();
        segundos += a.segundos;
        // An interrupted area counts as a failure in the total, though its row has a colour of its
        // own.
        if (!a.falha.empty() || a.interrompida) ++falhas;
    }

    h += "<h2>Áreas</h2>\n<table>\n<thead><tr><th>Área</th><th>Lidas na origem</th><th>Gravadas</th>"
         "<th>Ignoradas</th><th>Motivos</th><th>Outras contagens</th><th>Tempo</th><th>Linhas/s</th><th>Falha</th></tr>"
         "</thead>\n<tbody>\n";
    int i = 0;
    for (const RegistroArea& a : r.areas()) {
        ++i;
        // A failure wins over an interruption when an area has both.
        const std::string classe = !a.falha.empty() ? " class=\"falha\"" : a.interrompida ? " class=\"interrompida\"" : "";
        h += "<tr id=\"area-" + std::to_string(i) + "\"" + classe + ">";
        // Row ids start at 1 and the titles at 0, so "area-1" shows nomes[0].
        h += celula("area", EscaparHtml(nomes[static_cast<std::size_t>(i - 1)]));
        h += celula("n lidas", opcional(a.lidas));
        h += celula("n gravadas", NumeroBr(a.gravadas));
        h += celula("n ignoradas", NumeroBr(a.totalIgnoradas()));
        // Only the rows not written and why; figures in other units stand apart.
        h += celula("motivos", lista(a.ignoradas, "motivo"));
        h += celula("outras", lista(a.outras, "outra"));
        h += celula("n tempo", tempo(a.segundos));
        const auto porSegundo = a.linhasPorSegundo();
        h += celula("n porsegundo", porSegundo ? DecimalBr(*porSegundo, 1) : "—");
        std::string falha = EscaparHtml(a.falha);
        // Appended after the escaping, so that its line break stays markup; an area that failed
        // and was interrupted shows both.
        if (a.interrompida) falha += std::string(falha.empty() ? "" : "<br/>") + "Interrompido pelo usuário";
        h += celula("falha", falha);
        h += "</tr>\n";
        // The empty cell and the span of 8 fill the nine columns of the heading; adding or
        // removing a column means changing the span, and the total row too.
        if (!a.textoLog.empty())
            h += "<tr class=\"registro\"><td></td><td class=\"log\" colspan=\"8\">Log: " + EscaparHtml(a.textoLog) +
                 "</td></tr>\n";
    }
    h += "</tbody>\n<tfoot><tr id=\"total\"><th>Total</th>" + celula("n lidas", algumaLida ? NumeroBr(lidas) : "—") +
         celula("n gravadas", NumeroBr(gravadas)) + celula("n ignoradas", NumeroBr(ignoradas)) + "<td></td><td></td>" +
         celula("n tempo", tempo(segundos)) + "<td></td>" +
         celula("falhas", falhas ? std::to_string(falhas) + (falhas == 1 ? " área com falha" : " áreas com falha")
                                 : "Nenhuma") +
         "</tr></tfoot>\n</table>\n";

    // Gathered first, so that the whole section is left out when no area created rows elsewhere.
    std::string criadas;
    for (std::size_t k = 0; k < r.areas().size(); ++k)
        for (const auto& [tabela, n] : r.areas()[k].criadas)
            criadas += "<tr class=\"criada\">" + celula("area", EscaparHtml(nomes[k])) + celula("tabela", EscaparHtml(tabela)) +
                       celula("n linhas", NumeroBr(n)) + "</tr>\n";
    if (!criadas.empty())
        h += "<h2>Linhas criadas em outras tabelas</h2>\n<table>\n<thead><tr><th>Área</th><th>Tabela</th><th>Linhas</th>"
             "</tr></thead>\n<tbody>\n" + criadas + "</tbody>\n</table>\n";

    h += "<h2>Tempo por área</h2>\n<div class=\"grafico\">\n";
    double maior = 0;
    for (const RegistroArea& a : r.areas()) maior = std::max(maior, a.segundos);
    for (std::size_t k = 0; k < r.areas().size(); ++k) {
        const RegistroArea& a = r.areas()[k];
        // Bars are relative to the slowest area: 30 s beside a longest of 120 s gives 25%. When no
        // area took any time they are all 0, which avoids dividing by zero.
        const double pct = maior > 0 ? a.segundos / maior * 100.0 : 0;
        h += "<div class=\"barra\"><span class=\"rotulo\">" + EscaparHtml(nomes[k]) +
             "</span><span class=\"trilho\"><span class=\"cheia" + std::string(a.falha.empty() ? "" : " falhou") +
             "\" style=\"display:block;width:" + largura(pct) + "%\"></span></span><span class=\"valor\">" + tempo(a.segundos) + "</span></div>\n";
    }
    h += "</div>\n</body>\n</html>\n";
    return h;
}

std::string GravarRelatorio(const RegistroExecucao& r, const std::string& pasta) {
    // The start is split at its first space into date and time. Without a space the whole text
    // serves as the date and the time stays empty.
    const std::size_t espaco = r.inicio.find(' ');
    std::string nome = NomeRelatorio(r.inicio.substr(0, espaco),
                                     espaco == std::string::npos ? "" : r.inicio.substr(espaco + 1));
    // 5 is the length of ".html": the mark goes before the extension, as in
    // "RelatorioMigracao-20241221-140509-ensaio.html".
    if (!r.ensaio.empty()) nome.insert(nome.size() - 5, kEnsaio);
    const fs::path dir = pasta.empty() ? fs::path(".") : fs::path(pasta);
    fs::path caminho = dir / nome;
    // Each try starts again from `nome`, so the suffixes replace one another ("-2", "-3") instead
    // of piling up.
    for (int n = 2; fs::exists(caminho); ++n)
        caminho = dir / (nome.substr(0, nome.size() - 5) + "-" + std::to_string(n) + ".html");
    // Built before the file is opened, so an exception while building leaves no empty report
    // behind.
    const std::string html = RelatorioHtml(r);
    // Binary mode writes the bytes as built, with no translation of line ends.
    std::ofstream out(caminho, std::ios::binary | std::ios::trunc);
    out.write(html.data(), static_cast<std::streamsize>(html.size()));
    // Closed before the test below, because buffered data may fail to reach the disk only at this
    // point.
    out.close();
    if (!out) throw std::runtime_error("Não foi possível gravar o relatório " + caminho.string());
    return caminho.string();
}

std::string UltimoRelatorio(const std::string& pasta) {
    std::error_code ec;
    const fs::path dir = pasta.empty() ? fs::path(".") : fs::path(pasta);
    fs::path melhor;
    fs::file_time_type quando{};
    // With the error code, a folder that is missing or cannot be opened gives an empty walk
    // instead of an exception, and the result is then an empty path.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string nome = e.path().filename().string();
        if (nome.rfind(kPrefixo, 0) != 0 || e.path().extension() != ".html") continue;
        // The mark in the file name is what sets a rehearsal apart here; the page itself is not
        // read.
        if (nome.find(kEnsaio) != std::string::npos) continue;
        const auto t = e.last_write_time(ec);
        // The write time decides. On a tie the greater name wins, which for runs started at
        // different seconds is the later start, since names begin with year, month and day.
        if (melhor.empty() || t > quando || (t == quando && nome > melhor.filename().string())) {
            melhor = e.path();
            quando = t;
        }
    }
    return melhor.string();
}

}  // namespace rd
