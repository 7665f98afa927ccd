#pragma once

#include "../data/Params.h"
#include "../data/Value.h"

#include <cstddef>
#include <string>
#include <vector>

namespace rd {

// One target column an append writes: its name and, for a text column, the
// width a longer text is cut to (by characters). Width 0: not cut.
struct ColunaDestino {
    const char* nome;
    std::size_t largura = 0;
};

// The row a migration appends to a target table: every listed column starts
// unset (NULL) and is filled by name. The insert names each column and binds
// one parameter per column of the same name.
class LinhaDestino {
public:
    LinhaDestino(std::string tabela, std::vector<ColunaDestino> colunas);

    // The insert statement; a constant text for the life of the migration.
    const std::string& insertSql() const { return sql_; }

    void limpar();
    // Throws std::logic_error for a column the row does not list.
    void set(const std::string& coluna, Value valor);
    const Value& get(const std::string& coluna) const;
    Params params() const;

private:
    std::size_t indice(const std::string& coluna) const;

    std::vector<ColunaDestino> colunas_;
    std::vector<Value> valores_;
    std::string sql_;
};

}  // namespace rd
