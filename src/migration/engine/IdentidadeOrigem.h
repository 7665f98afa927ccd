#pragma once

#include <string>
#include <vector>

namespace rd {

class SourceConnection;

// What tells one shop's source database from another's, so that a run again
// recognises the rows it wrote from this one (see Reconhecimento).
//
// A path or the file's creation stamp cannot: two shops can start from the
// same empty file of the old system's installer, and a copy or a restore
// made to go on from a laptop changes both. What stays with a shop's file,
// copied or restored, and differs between two shops, is its own first rows:
// the lowest-keyed client, patient, doctor, supplier and budget, taken by
// columns a shop does not edit in daily work. The identity is one digest per
// such table ("c=…;p=…;m=…;f=…;o=…"); a table still empty gives an empty
// digest, and the products are left out because an installer may bring them.
class IdentidadeOrigem {
public:
    // Reads the first rows; a table this layout lacks counts as empty.
    static IdentidadeOrigem ler(SourceConnection& source);
    static IdentidadeOrigem deTexto(const std::string& texto);

    const std::string& texto() const { return texto_; }

    // The same source: no table whose first row both know differs, and at
    // least one such table, or neither knows any first row. A shop's file
    // that has gained rows since an earlier run is still the same source; a
    // shop that deleted its very first client (or patient, doctor, supplier,
    // budget) reads as another.
    bool mesmaOrigem(const IdentidadeOrigem& outra) const;

private:
    std::vector<std::pair<std::string, std::string>> partes_;
    std::string texto_;
};

}  // namespace rd
