/*
 * Keeps in CONTROLEMIGRACAOREGISTRO which source keys an area has written and under which target
 * keys, so that a run again can pass over them. A row with an empty CHAVEORIGEM stands for a run,
 * the others for units. carregar does its work once, before anything needs the origin or the keys:
 * it settles the origin, undoes what an unfinished run left, opens this run's row and reads the
 * known keys. New units are recorded through comRegistro, registrarBloco or iniciarUnidade, and
 * concluir marks the run complete.
 */
#include "migration/engine/Reconhecimento.h"

#include "migration/engine/IdentidadeOrigem.h"
#include "migration/engine/TextosNormalizados.h"
#include "data/ResultSet.h"
#include "migration/engine/LeituraOrigem.h"
#include "data/TargetConnection.h"

namespace rd {
namespace {

const char* const kOrigens = "select distinct ORIGEM from CONTROLEMIGRACAOREGISTRO";

// The runs of the area that did not finish, oldest first.
const char* const kAbertas =
    "select ID from CONTROLEMIGRACAOREGISTRO\n"
    "where AREA = :AREA and ORIGEM = any(cast(:ORIGENS as text[])) and CHAVEORIGEM = '' and not COMPLETO\n"
    "order by ID";

// The units opened since the first of them, in the order they were opened.
const char* const kDesdeAbertura =
    "select ID, CHAVEDESTINO from CONTROLEMIGRACAOREGISTRO\n"
    "where AREA = :AREA and ORIGEM = any(cast(:ORIGENS as text[])) and CHAVEORIGEM <> '' and ID > :DESDE\n"
    "order by ID";

const char* const kApagaRegistros =
    "delete from CONTROLEMIGRACAOREGISTRO where AREA = :AREA and ID = any(cast(:IDS as bigint[]))";

// The empty CHAVEORIGEM and the false COMPLETO are what kAbertas looks for; the ID is the mark
// after which kDesdeAbertura finds the units.
const char* const kAbreExecucao =
    "insert into CONTROLEMIGRACAOREGISTRO (ORIGEM, AREA, TABELA, CHAVEORIGEM, CHAVEDESTINO, COMPLETO)\n"
    "values (:ORIGEM, :AREA, :TABELA, '', '', false) returning ID";

const char* const kConcluiExecucao =
    "update CONTROLEMIGRACAOREGISTRO set COMPLETO = true where AREA = :AREA and ID = :ID";

const char* const kRegistro =
    "insert into CONTROLEMIGRACAOREGISTRO (ORIGEM, AREA, TABELA, CHAVEORIGEM, CHAVEDESTINO)\n"
    "values (:ORIGEM, :AREA, :TABELA, :CHAVEORIGEM, :CHAVEDESTINO)";

std::string arrayLiteral(const std::vector<std::string>& textos) { return TextosNormalizados::arrayLiteral(textos); }

// A record row lists its keys apart by the character 31, which a source key
// therefore never holds.
std::string semSeparador(std::string chave) {
    // Done both when recording and when looking up, so a changed key still finds itself.
    for (char& c : chave)
        if (c == '\x1f') c = '\x1e';
    return chave;
}

}  // namespace

// tabela and chaveDestino are spliced into statements as SQL, not bound as values; chaveDestino is
// an expression over the table's columns that must compare with text.
Reconhecimento::Reconhecimento(Context& ctx, std::string area, std::string tabela, std::string chaveDestino)
    : ctx_(ctx), area_(std::move(area)), tabela_(std::move(tabela)), chaveDestino_(std::move(chaveDestino)) {}

// Has to come before the first carregar, which looks at desfazer_ only while loading. Without it
// no run row is opened and nothing is undone.
void Reconhecimento::unidadesDeVariasLinhas(Desfazer desfazer, bool emSequencia) {
    desfazer_ = std::move(desfazer);
    emSequencia_ = emSequencia;
}

// carregado_ is set last, so a load that throws is tried again by the next call.
void Reconhecimento::carregar() {
    if (carregado_) return;
    // A refusal still on its way belongs to the row that was sent.
    ctx_.target.sync();
    // The origin is kept in ctx_, so another area with the same context does not read the source
    // again. Its text is not empty even for an empty source: "c=;p=;m=;f=;o=".
    if (ctx_.origem.empty()) {
        const IdentidadeOrigem esta = IdentidadeOrigem::ler(ctx_.source);
        ctx_.origensIguais = {esta.texto()};
        for (const Row r : ctx_.target.query(kOrigens)) {
            const std::string outra = r.at(0).asText();
            if (outra != esta.texto() && esta.mesmaOrigem(IdentidadeOrigem::deTexto(outra)))
                ctx_.origensIguais.push_back(outra);
        }
        // Set after the list of equal origins is complete, as it is the guard above: a query that
        // fails earlier leaves it empty and the list is built anew.
        ctx_.origem = esta.texto();
    }
    const std::string origens = arrayLiteral(ctx_.origensIguais);

    if (desfazer_) {
        const ResultSet abertas = ctx_.target.query(kAbertas, {{"AREA", area_}, {"ORIGENS", origens}});
        if (!abertas.empty()) {
            // What a run that did not finish opened since it began; written
            // one after another, only the last of them can be half written.
            const ResultSet desde = ctx_.target.query(
                kDesdeAbertura, {{"AREA", area_}, {"ORIGENS", origens}, {"DESDE", abertas.first()["ID"]}});
            std::vector<std::string> chaves, ids;
            for (const Row a : abertas) ids.push_back(a["ID"].asText());
            // A record row of a block lists its units; the last such row is
            // taken apart whole.
            const std::size_t primeira = emSequencia_ && !desde.empty() ? desde.rowCount() - 1 : 0;
            // With emSequencia_ and four rows, only row 3 is undone and its record deleted; the
            // records of rows 0 to 2 stay, and their keys are still recognised. Otherwise all four
            // go.
            for (std::size_t i = primeira; i < desde.rowCount(); ++i) {
                const std::string lista = desde.row(i)["CHAVEDESTINO"].asText();
                // Splits at the character 31; a list without one is a single key.
                for (std::size_t inicio = 0;;) {
                    const std::size_t fim = lista.find('\x1f', inicio);
                    chaves.push_back(lista.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio));
                    if (fim == std::string::npos) break;
                    inicio = fim + 1;
                }
                ids.push_back(desde.row(i)["ID"].asText());
            }
            // The units go before their records: should desfazer_ throw, the rows that name them
            // have not been deleted yet. The delete runs even with no units, to remove the
            // unfinished runs' own rows.
            if (!chaves.empty()) desfazer_(chaves);
            ctx_.target.execute(kApagaRegistros, {{"AREA", area_}, {"IDS", arrayLiteral(ids)}});
        }
        // Opened after the search for unfinished runs, which would otherwise find this one, and
        // before this run's units, whose IDs must be higher.
        execucao_ = ctx_.target.query(kAbreExecucao, {{"ORIGEM", ctx_.origem}, {"AREA", area_}, {"TABELA", tabela_}})
                        .first()["ID"];
    }

    // The two lists are paired by position: keys a, b with targets 1, 2 give (a, 1) and (b, 2). A
    // key whose target row is gone is left out, so its source row is not recognised and can be
    // written again.
    const std::string carrega =
        "select k.o from CONTROLEMIGRACAOREGISTRO r\n"
        "cross join lateral unnest(string_to_array(r.CHAVEORIGEM, chr(31)), string_to_array(r.CHAVEDESTINO, chr(31)))\n"
        "  as k(o, d)\n"
        "where r.AREA = :AREA and r.ORIGEM = any(cast(:ORIGENS as text[])) and r.CHAVEORIGEM <> ''\n"
        "  and exists (select 1 from " +
        tabela_ + " t where (" + chaveDestino_ + ") = k.d)";
    for (const Row r : ctx_.target.query(carrega, {{"AREA", area_}, {"ORIGENS", origens}}))
        chaves_.insert(r.at(0).asText());
    // Every key the target table holds now, recorded or not; registrarBloco leaves these out.
    if (chavesDaOrigem_)
        for (const Row r : ctx_.target.query("select " + chaveDestino_ + " from " + tabela_))
            tomadas_.insert(r.at(0).asText());
    carregado_ = true;
}

bool Reconhecimento::contem(const std::string& chaveOrigem) {
    carregar();
    return chaves_.count(semSeparador(chaveOrigem)) != 0;
}

// The same key three times gives "A", "A#2" and "A#3". Each call counts, so ask once per row and
// walk the rows in the same order in every run, or the numbers land on other rows.
std::string Reconhecimento::ocorrencia(const std::string& chave) {
    const int n = ++vistas_[chave];
    return n == 1 ? chave : chave + "#" + std::to_string(n);
}

// Unlike contem, this also counts the row as ignored, so it is meant for a row that is then
// skipped.
bool Reconhecimento::reconhecida(const std::string& chaveOrigem) {
    if (!contem(chaveOrigem)) return false;
    ctx_.registro.ignorada(motivo());
    return true;
}

// Row and record travel in one statement, so neither is stored without the other, and an insert
// that adds no row records nothing. The insert must come without a returning clause or a closing
// semicolon, as both would break the text around it.
std::string Reconhecimento::comRegistro(const std::string& insert) const {
    return "with rd_unidade as (\n" + insert + "\nreturning (" + chaveDestino_ +
           ") as rd_chave)\n"
           "insert into CONTROLEMIGRACAOREGISTRO (ORIGEM, AREA, TABELA, CHAVEORIGEM, CHAVEDESTINO)\n"
           "select :RD_ORIGEM, :RD_AREA, :RD_TABELA, :RD_CHAVEORIGEM, rd_chave from rd_unidade";
}

Params Reconhecimento::comRegistro(Params params, const std::string& chaveOrigem) {
    carregar();
    if (params.isPositional()) {
        std::vector<Value> valores = params.positionalValues();
        // Appended in the order in which the select above names them, after the insert's own
        // values because that select follows the insert.
        valores.insert(valores.end(), {Value(ctx_.origem), Value(area_), Value(tabela_), Value(semSeparador(chaveOrigem))});
        return Params::positional(std::move(valores));
    }
    params.set("RD_ORIGEM", ctx_.origem);
    params.set("RD_AREA", area_);
    params.set("RD_TABELA", tabela_);
    params.set("RD_CHAVEORIGEM", semSeparador(chaveOrigem));
    return params;
}

// Writes one record row for the whole block, with the two lists kept in step so that carregar can
// pair them again.
void Reconhecimento::registrarBloco(const std::vector<std::pair<std::string, std::string>>& unidades) {
    if (unidades.empty()) return;
    carregar();
    std::string origem, destino;
    // A flag rather than a test of origem, which could still be empty after a first unit with an
    // empty key and would then miss a separator.
    bool vazio = true;
    for (const auto& [o, d] : unidades) {
        // Skips a target key that was there at loading or came earlier in this run: with 1 taken,
        // (a, 1) and (b, 2) record only b.
        if (chavesDaOrigem_ && !tomadas_.insert(d).second) continue;
        if (!vazio) {
            origem += '\x1f';
            destino += '\x1f';
        }
        origem += semSeparador(o);
        destino += d;
        vazio = false;
    }
    // With every unit skipped, a row would have an empty CHAVEORIGEM and read as a run.
    if (vazio) return;
    ctx_.target.send(kRegistro, {{"ORIGEM", ctx_.origem},
                                 {"AREA", area_},
                                 {"TABELA", tabela_},
                                 {"CHAVEORIGEM", origem},
                                 {"CHAVEDESTINO", destino}});
}

// Sent ahead of a unit's rows, the record leaves the target key that a later carregar hands to
// desfazer_ if the run stops halfway.
void Reconhecimento::iniciarUnidade(const std::string& chaveOrigem, const std::string& chaveDestino) {
    carregar();
    ctx_.target.sendRow(kRegistro, {{"ORIGEM", ctx_.origem},
                                 {"AREA", area_},
                                 {"TABELA", tabela_},
                                 {"CHAVEORIGEM", semSeparador(chaveOrigem)},
                                 {"CHAVEDESTINO", chaveDestino}});
}

void Reconhecimento::prepararUnidades() { ctx_.target.prepareRow(kRegistro); }

// Does nothing if the area never loaded or opened no run row. Until this mark is stored, the next
// load with desfazer_ treats the run as unfinished and undoes its units, or the last record's
// alone when they are in sequence.
void Reconhecimento::concluir() {
    if (!carregado_ || execucao_.isNull()) return;
    ctx_.target.send(kConcluiExecucao, {{"AREA", area_}, {"ID", execucao_}});
}

}  // namespace rd
