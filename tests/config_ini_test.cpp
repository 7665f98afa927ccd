/*
 * Checks how connection settings travel between an INI file on disk and ConfigSettings, and from
 * there into the source and target connection settings. Tests that need existing content put exact
 * bytes on disk with writeIni, then read them back through ConfigIni or compare the raw file after
 * a write. The ConfigSettings tests touch no file: they start from completeSettings and change
 * single fields. The two sides differ on a bad port: the source falls back to 0, while the target
 * throws a ConversionError naming the key and the value.
 */
#include "data/ConfigIni.h"
#include "data/DbError.h"
#include "harness/TestServers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using rd::ConfigIni;
using rd::ConfigSettings;

// Binary mode keeps line ends and single-byte accents exactly as given. The stream is a temporary,
// so it is flushed and closed at the end of its statement, before the caller opens the returned
// path.
std::string writeIni(const std::string& bytes) {
    std::string path = rd::test::tempDir("ini") + "/Config.Ini";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Fills just the five fields that complete() demands. The source port and both users and passwords
// stay empty, so a test that looks at those sets them itself.
ConfigSettings completeSettings() {
    ConfigSettings s;
    s.origemHost = "embedded";
    s.origemBanco = "/dados/ORIGEM.FDB";
    s.destinoHost = "127.0.0.1";
    s.destinoBanco = "farmacia";
    s.destinoPorta = "5432";
    return s;
}

TEST(ConfigIni, ReadsLikeTheWindowsIniFunctions) {
    // Names in any case, blanks around names and values, CR LF ends, a comment,
    // quotes around a whole value, and a key of the other section with the same name.
    ConfigIni ini(writeIni("; gerado à mão\r\n"
                           "[ORIGEM]\r\n"
                           "  host =  servidor01  \r\n"
                           "Banco=C:\\Dados\\ORIGEM.FDB\r\n"
                           "Porta=\r\n"
                           "usuario=SYSDBA\r\n"
                           "Senha=\"masterkey\"\r\n"
                           "\r\n"
                           "[ destino ]\r\n"
                           "HOST=10.0.0.5\r\n"
                           "Banco=farmacia\r\n"
                           "PORTA=5433\r\n"));
    ConfigSettings s = ini.read();
    EXPECT_EQ(s.origemHost, "servidor01");
    EXPECT_EQ(s.origemBanco, "C:\\Dados\\ORIGEM.FDB");
    // A key with nothing after the equals sign reads the same as an absent one, such as
    // destinoUsuario below: both give an empty string.
    EXPECT_EQ(s.origemPorta, "");
    EXPECT_EQ(s.origemUsuario, "SYSDBA");
    EXPECT_EQ(s.origemSenha, "masterkey");
    EXPECT_EQ(s.destinoHost, "10.0.0.5");
    EXPECT_EQ(s.destinoBanco, "farmacia");
    EXPECT_EQ(s.destinoPorta, "5433");
    EXPECT_EQ(s.destinoUsuario, "");  // missing key
    EXPECT_EQ(ini.readValue("Nada", "Host"), "");  // missing section
    // Still complete with an empty source port and no target user, because neither is among the
    // required settings.
    EXPECT_TRUE(s.complete());
}

// The example a technician copies from the README, taken as it stands there.
TEST(ConfigIni, TheReadmeExampleReadsAsItIsMeant) {
    // If the README cannot be opened, the loop never runs and example stays empty, so the first
    // assertion after it fails.
    std::ifstream readme(RD_SOURCE_DIR "/README.md");
    // The indented block that holds "[Origem]", from its first line: the
    // comment lines above the first section belong to the example too.
    std::string line, example;
    while (std::getline(readme, line)) {
        // rfind with position 0 is a starts-with test. A blank line counts as part of a block only
        // once the block has begun.
        if (line.rfind("    ", 0) == 0 || (line.empty() && !example.empty())) {
            example += line.empty() ? "\n" : line.substr(4) + "\n";
        } else if (!line.empty()) {
            // An unindented line closes the block. One holding "[Origem]" is the example and ends
            // the search; another is dropped and collecting starts afresh.
            if (example.find("[Origem]") != std::string::npos) break;
            example.clear();
        }
    }
    ASSERT_EQ(example.rfind("; Firebird server", 0), 0u) << example;
    ASSERT_NE(example.find("[Destino]"), std::string::npos) << example;
    ConfigSettings s = ConfigIni(writeIni(example)).read();
    EXPECT_EQ(s.origemHost, "192.168.0.10");
    EXPECT_EQ(s.origemBanco, "C:\\Dados\\BASE.FDB");
    EXPECT_EQ(s.origemPorta, "3050");
    EXPECT_EQ(s.destinoHost, "192.168.0.20");
    EXPECT_EQ(s.destinoBanco, "farmacia");
    EXPECT_EQ(s.destinoPorta, "5432");
    EXPECT_EQ(s.destinoUsuario, "postgres");
    EXPECT_TRUE(s.complete());
}

TEST(ConfigIni, MissingFileReadsEmptyAndIsIncomplete) {
    // Only the directory is created, so the path names a file that does not exist. Reading it must
    // give empty fields rather than throw.
    ConfigIni ini(rd::test::tempDir("ini") + "/Config.Ini");
    EXPECT_FALSE(ini.exists());
    ConfigSettings s = ini.read();
    EXPECT_EQ(s.origemHost, "");
    EXPECT_EQ(s.destinoPorta, "");
    EXPECT_FALSE(s.complete());
}

TEST(ConfigIni, AWindowsFileKeepsItsAccentsAndEncoding) {
    // Written on a Brazilian Windows: the path is Windows-1252.
    std::string path = writeIni("[Origem]\r\nBanco=C:\\Farm\xE1""cia\\ORIGEM.FDB\r\nUsuario=SYSDBA\r\n");
    ConfigIni ini(path);
    EXPECT_EQ(ini.readValue("Origem", "Banco"), "C:\\Farmácia\\ORIGEM.FDB");
    // Text passes through ConfigIni as UTF-8 but is stored in the file's own encoding: the two
    // accented letters of the value become the single bytes E7 and E3.
    ini.writeValue("Origem", "Host", "estação");
    // The literal is split after \xE1 because a hex escape swallows the hex digits that follow,
    // and the c of "cia" is one. No split is needed before the o in \xE3o.
    EXPECT_EQ(rd::test::readFile(path),
              "[Origem]\r\nBanco=C:\\Farm\xE1""cia\\ORIGEM.FDB\r\nUsuario=SYSDBA\r\nHost=esta\xE7\xE3o\r\n");
    EXPECT_EQ(ini.readValue("origem", "host"), "estação");
}

TEST(ConfigSettings, CompletenessNeedsTheFiveSettings) {
    struct Case {
        const char* what;
        // A pointer to member lets one loop blank a different field per case through s.*c.field.
        std::string ConfigSettings::*field;
        bool complete;
    } cases[] = {
        {"source host", &ConfigSettings::origemHost, false},
        {"source database", &ConfigSettings::origemBanco, false},
        {"target host", &ConfigSettings::destinoHost, false},
        {"target database", &ConfigSettings::destinoBanco, false},
        {"target port", &ConfigSettings::destinoPorta, false},
        {"source port", &ConfigSettings::origemPorta, true},
        {"source user", &ConfigSettings::origemUsuario, true},
        {"source password", &ConfigSettings::origemSenha, true},
        {"target user", &ConfigSettings::destinoUsuario, true},
        {"target password", &ConfigSettings::destinoSenha, true},
    };
    for (const Case& c : cases) {
        ConfigSettings s = completeSettings();
        // The optional fields are filled too, so the field blanked next is the only empty one. A
        // source port of "x" also shows that complete() asks for presence, not for a valid number.
        s.origemPorta = s.origemUsuario = s.origemSenha = s.destinoUsuario = s.destinoSenha = "x";
        s.*c.field = "";
        EXPECT_EQ(s.complete(), c.complete) << "empty " << c.what;
    }
}

TEST(ConfigSettings, SourcePortFallsBackToZero) {
    // Surrounding blanks are accepted, but the rest must be a number: "30x0" gives 0, not 30. The
    // last text is too large for a 32-bit int and gives 0 instead of a wrapped value.
    const std::pair<const char*, int> cases[] = {
        {"3050", 3050}, {" 3050 ", 3050}, {"", 0}, {"abc", 0}, {"30x0", 0}, {"99999999999", 0},
    };
    for (const auto& [text, port] : cases) {
        ConfigSettings s = completeSettings();
        s.origemPorta = text;
        s.origemUsuario = "SYSDBA";
        s.origemSenha = "masterkey";
        rd::ConnectionSettings c = s.source();
        EXPECT_EQ(c.port, port) << "'" << text << "'";
        EXPECT_EQ(c.host, "embedded");
        EXPECT_EQ(c.database, "/dados/ORIGEM.FDB");
        EXPECT_EQ(c.user, "SYSDBA");
        EXPECT_EQ(c.password, "masterkey");
    }
}

TEST(ConfigSettings, TargetPortIsStrict) {
    ConfigSettings s = completeSettings();
    s.destinoUsuario = "postgres";
    s.destinoSenha = "segredo";
    rd::ConnectionSettings c = s.target();
    EXPECT_EQ(c.port, 5432);
    EXPECT_EQ(c.host, "127.0.0.1");
    EXPECT_EQ(c.database, "farmacia");
    EXPECT_EQ(c.user, "postgres");
    EXPECT_EQ(c.password, "segredo");

    for (const char* bad : {"54x2", "", "5432a", "99999999999"}) {
        // Only the port changes between rounds; the other fields are those that target() accepted
        // above, so the exception can be put down to the port.
        s.destinoPorta = bad;
        try {
            s.target();
            ADD_FAILURE() << "'" << bad << "' was accepted";
        } catch (const rd::ConversionError& e) {
            std::string m = e.what();
            EXPECT_NE(m.find("Destino/Porta"), std::string::npos) << m;
            // The quotes around the value keep an empty port visible in the message, as ''.
            EXPECT_NE(m.find("'" + std::string(bad) + "'"), std::string::npos) << m;
        }
    }
}

TEST(ConfigIni, WritingAKeyKeepsEveryOtherLine) {
    std::string path = writeIni("[Origem]\nHost=antigo\nUsuario=SYSDBA\nSenha=masterkey\n\n"
                                "[Destino]\nBanco=farmacia\n");
    ConfigIni ini(path);
    // The key line takes the caller's spelling, HOST, while the section header keeps its own,
    // [Origem].
    ini.writeValue("origem", "HOST", "novo");      // replaced in place, any case
    ini.writeValue("Destino", "Porta", "5432");    // added to its section
    ini.writeValue("Origem", "Porta", "3050");     // added after the section's last entry
    ini.writeValue("Extra", "Chave", "valor");     // a new section at the end
    // The file came with bare LF ends and keeps them. The new Porta goes before the blank line
    // that closes [Origem], and the new section gets a blank line ahead of it.
    EXPECT_EQ(rd::test::readFile(path),
              "[Origem]\nHOST=novo\nUsuario=SYSDBA\nSenha=masterkey\nPorta=3050\n\n"
              "[Destino]\nBanco=farmacia\nPorta=5432\n\n"
              "[Extra]\nChave=valor\n");
}

TEST(ConfigIni, TheDialogCreatesAPrivateFileThatReadsBack) {
    std::string path = rd::test::tempDir("ini") + "/Config.Ini";
    ConfigIni ini(path);
    ConfigSettings s = completeSettings();
    s.origemPorta = "3050";
    // Databases are written along with hosts and ports, but no user or password keys. A file
    // created from nothing gets CR LF ends.
    ini.writeHostsAndPorts(s);
    EXPECT_EQ(rd::test::readFile(path),
              "[Origem]\r\nHost=embedded\r\nBanco=/dados/ORIGEM.FDB\r\nPorta=3050\r\n\r\n"
              "[Destino]\r\nHost=127.0.0.1\r\nBanco=farmacia\r\nPorta=5432\r\n");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds passwords once edited

    // Users and passwords edited by hand survive the dialog; empty edits write empty keys.
    ini.writeValue("Origem", "Senha", "masterkey");
    ConfigSettings empty;
    ini.writeHostsAndPorts(empty);
    ConfigSettings back = ini.read();
    EXPECT_EQ(back.origemSenha, "masterkey");
    EXPECT_EQ(back.origemHost, "");
    EXPECT_FALSE(back.complete());
}

TEST(ConfigIni, AFileThatCannotBeWrittenThrows) {
    // The folder sem-pasta is never created, so the file cannot be opened for writing. The
    // constructor sits outside EXPECT_THROW and must itself accept such a path.
    ConfigIni ini(rd::test::tempDir("ini") + "/sem-pasta/Config.Ini");
    EXPECT_THROW(ini.writeValue("Origem", "Host", "x"), std::runtime_error);
}

TEST(ConfigIni, BesideTheExecutable) {
    char buf[4096];
    // readlink adds no terminating zero and returns the length, or -1 on failure. The string below
    // is therefore built from n, after n has been checked.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    std::string exe(buf, static_cast<std::size_t>(n));
    // The + 1 keeps the slash: "/opt/app/tests" gives "/opt/app/Config.Ini".
    EXPECT_EQ(ConfigIni::besideExecutable(), exe.substr(0, exe.rfind('/') + 1) + "Config.Ini");
}

}  // namespace
