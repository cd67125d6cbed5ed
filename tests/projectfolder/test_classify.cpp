// The classifier below the process: facts made by hand, and the one state
// each must get.
#include <gtest/gtest.h>

#include "projectfolder/FolderState.h"

namespace fs = std::filesystem;
namespace pf = projectfolder;
using krocore::filesupport::EntryKind;
using pf::FolderState;

namespace {

// A folder with a live sync database, a sound store and a session that reads.
pf::FolderFacts Live() {
    // The starting point for the table: left unchanged it must classify as kToBeRecovered, so a
    // row that alters one field shows what that field alone does.
    pf::FolderFacts facts;
    facts.dir = "/hub/P.kv2";
    facts.folderName = "P.kv2";
    facts.liveSync = true;
    facts.store = pf::StoreLook::kOpened;
    facts.productionRead = true;
    facts.production.exists = true;
    // The session can be absent, a failure or a value. Here it is a value; SetAside empties it,
    // and two rows put a krocore::Fail in its place.
    facts.session = pf::Session{};
    return facts;
}

// The same folder set aside by a run of the tool, with its recovery info.
pf::FolderFacts SetAside() {
    // Built on Live, so the store still opens and production still reads; what differs is that the
    // sync database has been moved away.
    pf::FolderFacts facts = Live();
    facts.liveSync = false;
    facts.session.reset();
    facts.syncAside = EntryKind::kRegular;
    facts.recoveryInfo = EntryKind::kRegular;
    // Not decoration: the row that clears this text expects kStuck, the state for a folder set
    // aside by someone else.
    facts.comment = "(Recovered: ...)";
    return facts;
}

// One row of the table; the text is printed when the state does not match.
struct Case {
    const char* what;
    pf::FolderFacts facts;
    FolderState state;
};

// Takes the facts by value, so the change works on a copy and a row can be written as a single
// expression inside the table.
template <class Change>
pf::FolderFacts With(pf::FolderFacts facts, Change change) {
    change(facts);
    return facts;
}

}  // namespace

TEST(Classify, EachFolderGetsItsOneState) {
    // The rows fix precedence as well as single states. A half-done rename is laid over a folder
    // already set aside and still wins, and an info file turns an otherwise recoverable folder
    // into kRecorded.
    const Case cases[] = {
        {"nothing of a project", With(pf::FolderFacts{}, [](auto&) {}), FolderState::kNotAProject},
        {"a sync database without a repository", With(Live(), [](auto& f) { f.store = pf::StoreLook::kMissing; }),
         FolderState::kNotAProject},
        {"live and sound", Live(), FolderState::kToBeRecovered},
        {"an earlier run's info file", With(Live(), [](auto& f) { f.recoveryInfo = EntryKind::kRegular; }),
         FolderState::kRecorded},
        {"given back by undo", With(Live(), [](auto& f) { f.undoneMark = true; }), FolderState::kUndone},
        {"a rename cut short wins over everything",
         With(SetAside(), [](auto& f) { f.halfRenamed = {"/hub/P.kv2/pre_recovery_sync.sqlite3"}; }),
         FolderState::kHalfRenamed},
        {"a swap cut short", With(Live(), [](auto& f) { f.halfSwap = pf::HalfDoneSwap{"s", "t"}; }),
         FolderState::kSalvageToFinish},
        {"damaged pages", With(Live(), [](auto& f) { f.store = pf::StoreLook::kDamaged; }), FolderState::kStoreDamaged},
        {"held by another program", With(Live(), [](auto& f) { f.store = pf::StoreLook::kHeld; }),
         FolderState::kStoreHeld},
        {"a killed writer's journal", With(Live(), [](auto& f) { f.store = pf::StoreLook::kUnfinishedWrite; }),
         FolderState::kStoreUnfinished},
        {"properties that do not decode",
         With(Live(), [](auto& f) { f.session = krocore::Fail(krocore::FailureKind::kDecode, "not JSON"); }),
         FolderState::kNotDecoded},
        {"HEAD off production",
         With(Live(), [](auto& f) { f.session = krocore::Fail(krocore::FailureKind::kRefused, "detached"); }),
         FolderState::kRefused},
        {"a link in git/", With(Live(), [](auto& f) { f.unsafe = {"git/refs is a link"}; }), FolderState::kRefused},
        {"recovered", With(SetAside(), [](auto& f) { f.recovery = 1; }), FolderState::kRecovered},
        {"recovered beta, .kv2 free",
         With(SetAside(),
              [](auto& f) {
                  // For a set-aside folder, recovery 1 leads to the recovered states and -1 to
                  // kStoreUnreadable. The dir still ends in P.kv2 here, so the beta decision has
                  // to come from folderName.
                  f.recovery = 1;
                  f.folderName = "P.kv";
                  f.betaNameFree = true;
              }),
         FolderState::kBetaToRename},
        {"recovered beta, .kv2 taken",
         With(SetAside(),
              [](auto& f) {
                  // Differs from the row above only in leaving betaNameFree unset.
                  f.recovery = 1;
                  f.folderName = "P.kv";
              }),
         FolderState::kBetaNameTaken},
        {"set aside, its value file on top",
         With(SetAside(), [](auto& f) { f.values = {{"/hub/P.kv2/git/production.move-7", true}}; }),
         FolderState::kMoveToFinish},
        {"set aside, its own lock on top",
         With(SetAside(),
              [](auto& f) {
                  // The lock counts as the tool's way forward when it is present, names the tool's
                  // own commit and is on top, so three flags are set together.
                  f.lockPresent = f.lockOwnCommit = f.lockOnTop = true;
                  f.lock = "/hub/P.kv2/git/refs/heads/production.lock";
              }),
         FolderState::kMoveToFinish},
        {"set aside, its value file no longer on top",
         With(SetAside(), [](auto& f) { f.values = {{"/hub/P.kv2/git/production.move-7", false}}; }),
         FolderState::kSetAsideToGiveBack},
        {"set aside, someone else's lock beside its value file",
         With(SetAside(),
              [](auto& f) {
                  // The value file alone would give kMoveToFinish, as two rows of this group show.
                  // A lock that is not the tool's beside it blocks the move, so the sync state
                  // goes back instead.
                  f.values = {{"/hub/P.kv2/git/production.move-7", true}};
                  f.lockPresent = true;
              }),
         FolderState::kSetAsideToGiveBack},
        {"set aside, its lock's commit lost with a damaged store",
         With(SetAside(),
              [](auto& f) {
                  // Compare the row with a stranger's lock only: it lacks just the second flag and
                  // ends in kStuck. A lock naming no object is taken for the tool's own, lost with
                  // the store.
                  f.lockPresent = true;
                  f.lockNamesNoObject = true;
              }),
         FolderState::kSetAsideToGiveBack},
        {"set aside, salvage kept its lost lock aside", With(SetAside(), [](auto& f) { f.keptLockLost = true; }),
         FolderState::kSetAsideToGiveBack},
        {"set aside by someone else", With(SetAside(), [](auto& f) { f.comment.clear(); }), FolderState::kStuck},
        {"set aside, a stranger's lock only", With(SetAside(), [](auto& f) { f.lockPresent = true; }),
         FolderState::kStuck},
        {"set aside, the store cannot be read", With(SetAside(), [](auto& f) { f.recovery = -1; }),
         FolderState::kStoreUnreadable},
    };
    // EXPECT, not ASSERT, so one wrong row does not hide the others.
    for (const Case& c : cases) EXPECT_EQ(pf::Classify(c.facts), c.state) << c.what;
}

TEST(Classify, TheLockVerdictIsTheToolsOnlyForItsOwnMarks) {
    // The facts build up from step to step, so each verdict below is reached with the earlier
    // marks still set.
    pf::FolderFacts facts = SetAside();
    EXPECT_EQ(pf::JudgeLock(facts), pf::LockVerdict::kNone);
    facts.lockPresent = true;
    EXPECT_EQ(pf::JudgeLock(facts), pf::LockVerdict::kNotOurs);
    facts.lockNamesNoObject = true;
    EXPECT_EQ(pf::JudgeLock(facts), pf::LockVerdict::kOursLost);
    // A value file of its own left means its lock, if any, was not that file renamed.
    facts.values = {{"/hub/P.kv2/git/production.move-7", false}};
    EXPECT_EQ(pf::JudgeLock(facts), pf::LockVerdict::kNotOurs);
    // The value file and the lost-object mark are both still there; the tool's own commit in the
    // lock outweighs them.
    facts.lockOwnCommit = true;
    EXPECT_EQ(pf::JudgeLock(facts), pf::LockVerdict::kOurs);
}

TEST(Classify, EveryStateNamesWhatGoesOnAndHasItsWords) {
    // Walks the states by number, which relies on their values running without gaps from 0 and on
    // kStuck being the last. A state added after kStuck would not be visited.
    for (int s = 0; s <= static_cast<int>(FolderState::kStuck); ++s) {
        const FolderState state = static_cast<FolderState>(s);
        // The same Live facts go in for every state, even those they would never classify as, so
        // Word has to find its words from the state.
        const pf::StateWords words = pf::Word(state, Live());
        EXPECT_NE(std::string(words.state), "") << s;
        // A state the tool leaves as it is names the command that goes on.
        if (state == FolderState::kStoreDamaged || state == FolderState::kStuck) {
            // For these two states the tool cannot be its own answer: GoesOnWith has to name
            // something else.
            EXPECT_NE(std::string(pf::GoesOnWith(state)), "the recovery tool") << s;
        }
    }
    EXPECT_EQ(std::string(pf::Word(FolderState::kStoreDamaged, Live()).state), "damaged");
    EXPECT_EQ(std::string(pf::Word(FolderState::kToBeRecovered, Live()).state), "to be recovered");
}
