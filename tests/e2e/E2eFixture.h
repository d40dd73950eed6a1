#pragma once
// What the end-to-end tests share: running the built adapter as the back office runs it, a
// temporary operation folder and scales folder per test, and kasa.exp lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p);
void WriteFile(const fs::path& p, const std::string& bytes);

struct TRun {
    int status = -1;       ///< the exit status (8 bits: 1001 arrives as 233, 1002 as 234)
    int signal = 0;        ///< the signal that ended the process, or 0
    bool timedOut = false; ///< killed after 60 s
};

/// Runs build/bin/tavrel-adapter with `args` in `cwd`, offscreen (where a window that stays open
/// after its run closes by itself), without TAVREL_AUTOCLOSE_MS, with the sanitizer suppressions
/// of the tests.
/// `env` adds or replaces variables ("NAME=value"). With `noDisplay` the adapter gets no display
/// and no platform choice at all. `program` is the program of build/bin to run: the shipped
/// adapter, or its test build "tavrel-adapter-testhooks" (TAVREL_ABORT_AFTER_MS).
/// The adapter starts with every signal at its default action and none blocked, as the back
/// office starts it, whatever this test program inherited (a script's background job ignores
/// SIGINT, nohup SIGHUP); it inherits only the signals of `ignored` as ignored.
TRun RunAdapter(const std::vector<std::string>& args, const fs::path& cwd, const std::vector<std::string>& env = {},
                bool noDisplay = false, const std::string& program = "tavrel-adapter",
                const std::vector<int>& ignored = {});
/// RunAdapter in two halves, for a test that acts while the adapter runs: StartAdapter answers
/// the process id (-1 when it did not start), WaitAdapter waits for it (killed after 60 s).
int StartAdapter(const std::vector<std::string>& args, const fs::path& cwd, const std::vector<std::string>& env = {},
                 bool noDisplay = false, const std::string& program = "tavrel-adapter",
                 const std::vector<int>& ignored = {});
TRun WaitAdapter(int pid);

/// One "PLU" line of kasa.exp with every field up to the notes; the setters chain:
/// PluLine(TPlu(1, "110").Name("Chleb").Price("1234")).
struct TPlu {
    TPlu(int plu, std::string kod) : plu(plu), kod(std::move(kod)) {}
    TPlu& Name(std::string v) { nazwa = std::move(v); return *this; }
    TPlu& Price(std::string v) { cena = std::move(v); return *this; }
    TPlu& Weighed() { wazony = true; return *this; }
    TPlu& Status(std::string v) { status = std::move(v); return *this; }
    TPlu& Desc1(std::string v) { opis1 = std::move(v); return *this; }
    TPlu& FullName(std::string v) { nazwaPelna = std::move(v); return *this; }

    int plu;
    int koldod = 1;
    std::string kod;
    std::string nazwa;
    std::string cena = "100";
    bool wazony = false;
    std::string status = "DOD";
    std::string opis1;
    std::string nazwaPelna;
};
std::string PluLine(const TPlu& p);

/// A run log's header matched away: the lines after it joined with CR LF, or "<no log>" when the
/// folder does not hold exactly one log.
std::string RunLogBody(const fs::path& logFolder);

/// A temporary folder per test: `op` (a copy of fixtures/operation: params.ini, barcodes.ini) and
/// `scales`, which TAVREL_SCALES names in this process and in the adapter.
class E2eTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Writes params.ini: DirProgramu and DirKasy (the operation folder), then `settings`.
    void Params(const std::string& settings);
    void KasaExp(const std::string& bytes) { WriteFile(op / "kasa.exp", bytes); }
    void Barcodes(const std::string& bytes) { WriteFile(op / "barcodes.ini", bytes); }
    std::string OpFile(const std::string& name) const { return ReadFile(op / name); }
    std::string RunLog() const { return RunLogBody(op / "Log"); }

    /// Runs the adapter with `driver` and `mode` on the operation folder, with `env` added; fails
    /// the test when the run timed out or the adapter does not know the driver.
    int Run(const std::string& driver, int mode, const std::vector<std::string>& env = {});
    /// Run's arguments, started without waiting (see StartAdapter).
    int Start(const std::string& driver, int mode, const std::vector<std::string>& env = {});

    fs::path tmp, op, scales;
    /// The program Run starts (see RunAdapter).
    std::string adapter = "tavrel-adapter";
    /// The signals that the adapter Run and Start start inherits as ignored (see RunAdapter).
    std::vector<int> ignoredSignals;
};

} // namespace e2e
