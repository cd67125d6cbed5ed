// The planners' plans for a table of states, and the engine applying plans
// whose steps fail, with each compensation checked on real files.
#include <fstream>

#include <gtest/gtest.h>

#include "projectfolder/FolderPlan.h"
#include "projectfolder/Planners.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
namespace pf = projectfolder;
using krocore::filesupport::EntryKind;
using pf::FolderState;

namespace {

// The name is taken from the path, so passing P.kv or P.kv2 decides whether the planner sees a
// beta folder. The folder itself need not exist.
pf::FolderFacts Facts(const fs::path& dir) {
    pf::FolderFacts facts;
    facts.dir = dir;
    facts.folderName = dir.filename().u8string();
    facts.liveSync = true;
    facts.store = pf::StoreLook::kOpened;
    facts.productionRead = true;
    return facts;
}

// Flattens a plan to the texts of its steps, so one comparison checks wording, number and order.
// Compensations are not part of it.
std::vector<std::string> Texts(const pf::Plan& plan) {
    std::vector<std::string> texts;
    for (const pf::Step& step : plan.Steps()) texts.push_back(step.text);
    return texts;
}

// The stream is a temporary and closes at the end of the statement, so the file is complete when
// this returns.
void Touch(const fs::path& file) { std::ofstream(file) << "x"; }

}  // namespace

TEST(Plans, ARecoveryWritesSetsAsideMovesAndRenamesABetaFolderLast) {
    pf::RecoveryInput input;
    input.infoText = "info";
    input.versionText = "{}";
    // The order is what matters here. Production's new value is on disk before sync.sqlite3 is set
    // aside, and the folder is synced before the branch moves. With an upgrade a .kv2 folder gets
    // its version steps before the set-aside (7 steps instead of 5), while a beta folder gets them
    // after the move, followed by the rename (8 steps).
    const struct {
        const char* folder;
        bool upgrade;
        std::vector<std::string> steps;
    } cases[] = {
        {"P.kv2",
         false,
         {"write recovery_info.txt", "write production's new value beside the store",
          "set sync.sqlite3 aside as pre_recovery_sync.sqlite3", "sync the project folder",
          "move production to the recovery commit"}},
        {"P.kv2",
         true,
         {"write recovery_info.txt", "keep version as pre_recovery_version", "write the current version",
          "write production's new value beside the store", "set sync.sqlite3 aside as pre_recovery_sync.sqlite3",
          "sync the project folder", "move production to the recovery commit"}},
        // A beta folder gets its version file whatever the answer, after the move.
        {"P.kv",
         false,
         {"write recovery_info.txt", "write production's new value beside the store",
          "set sync.sqlite3 aside as pre_recovery_sync.sqlite3", "sync the project folder",
          "move production to the recovery commit", "keep version as pre_recovery_version",
          "write the current version", "rename the beta folder P.kv to P.kv2"}},
    };
    for (const auto& c : cases) {
        input.rewriteVersion = c.upgrade;
        // "/nowhere" is not a real folder: the plan comes from the facts and the input, and
        // nothing is applied.
        EXPECT_EQ(Texts(pf::PlanRecovery(Facts(fs::path("/nowhere") / c.folder), input)), c.steps)
            << c.folder << " " << c.upgrade;
    }
}

TEST(Plans, ABranchMoveThatFailsGivesTheSyncStateBackAndDropsItsValue) {
    const pf::Plan plan = pf::PlanRecovery(Facts("/nowhere/P.kv2"), pf::RecoveryInput{});
    // The last step is the branch move only because this is a .kv2 folder; for P.kv it would be
    // the folder rename. The assertion below guards that.
    const pf::Step& move = plan.Steps().back();
    ASSERT_TRUE(std::holds_alternative<pf::FinishBranchMove>(move.action));
    std::vector<std::string> compensation;
    for (const pf::Step& step : move.compensation) compensation.push_back(step.text);
    // The database gets its live name back and the folder is synced before the prepared value is
    // dropped.
    EXPECT_EQ(compensation, (std::vector<std::string>{"rename pre_recovery_sync.sqlite3 back to sync.sqlite3",
                                                      "sync the project folder", "drop the move of production"}));
}

TEST(Plans, EachInterruptedStateGetsTheStepsThatFinishIt) {
    testsupport::TempDir dir;
    const fs::path p = dir.Path() / "P.kv";
    fs::create_directories(p);
    Touch(p / "pre_recovery_sync.sqlite3");
    pf::FolderFacts facts = Facts(p);
    facts.liveSync = false;
    facts.syncAside = EntryKind::kRegular;
    facts.betaNameFree = true;
    // The false says the value file is no longer on top, so its move cannot be finished and the
    // file is a leftover to remove.
    facts.values = {{p / "git" / "production.move-9", false}};
    facts.ownScratch = {p / "recovery_info.txt.partial-9"};

    // The state is passed in rather than worked out, so the same facts can be planned for several
    // states. Giving back comes first and the clearing of leftovers last.
    EXPECT_EQ(Texts(pf::PlanFinish(facts, FolderState::kSetAsideToGiveBack, "{}")),
              (std::vector<std::string>{"rename pre_recovery_sync.sqlite3 back to sync.sqlite3",
                                        "sync the project folder",
                                        "remove git/production.move-9, left by an interrupted run",
                                        "remove recovery_info.txt.partial-9, left by an interrupted run"}));
    // Only the last step is checked: the folder rename changes the path that the other steps use.
    EXPECT_EQ(Texts(pf::PlanFinish(facts, FolderState::kBetaToRename, "{}")).back(), "rename the beta folder P.kv to P.kv2");
    facts.halfRenamed = {p / "pre_recovery_sync.sqlite3"};
    // The value file and the scratch file are still in the facts, yet this plan only removes the
    // second name and syncs the folder.
    EXPECT_EQ(Texts(pf::PlanFinish(facts, FolderState::kHalfRenamed, "{}")),
              (std::vector<std::string>{"remove pre_recovery_sync.sqlite3, a second name a cut-short rename left",
                                        "sync the project folder"}));
    EXPECT_TRUE(pf::PlanFinish(facts, FolderState::kStoreDamaged, "{}").Empty()) << "a damaged store is left as it is";
}

TEST(Engine, AFailedStepRunsItsCompensationAndStopsThePlan) {
    testsupport::TempDir dir;
    const fs::path a = dir.Path() / "a", b = dir.Path() / "b", c = dir.Path() / "c";
    // "a" and "c" exist and "b" does not, so the first rename succeeds and the second finds its
    // target taken.
    Touch(a);
    Touch(c);
    pf::Plan plan;
    plan.Add(pf::RenameStep("a to b", a, b));
    // c is there: the rename never replaces, so it fails, and b goes back to a.
    plan.Add({pf::Rename{b, c}, "b to c", pf::OnFailure::kNextProject, {pf::RenameStep("b back to a", b, a)}});
    // If the plan ran on after the failure, this would delete the "a" that the compensation had
    // just restored. The check that "a" exists therefore proves both the rename back and the stop.
    plan.Add(pf::RemoveStep("never reached", a));
    const pf::Applied applied = pf::ApplyPlan(plan, nullptr, nullptr);
    // Counts the first rename only; the failed step and its compensation are not added.
    EXPECT_EQ(applied.done, 1u);
    ASSERT_TRUE(applied.failure);
    EXPECT_EQ(applied.failure->step, "b to c");
    EXPECT_EQ(applied.failure->entry, "b to c");
    EXPECT_TRUE(applied.compensated);
    EXPECT_TRUE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
}

TEST(Engine, ACompensationThatFailsIsToldAndIgnoredStepsDoNotStopThePlan) {
    testsupport::TempDir dir;
    const fs::path a = dir.Path() / "a", gone = dir.Path() / "gone";
    Touch(a);
    pf::Plan plan;
    // Fails because "gone" does not exist, but kIgnore lets the plan go on to the next step.
    plan.Add({pf::Rename{gone, a}, "optional", pf::OnFailure::kIgnore, {}});
    // Fails for the same reason, and so does its compensation, which also starts from "gone".
    plan.Add({pf::Rename{gone, dir.Path() / "x"}, "needed", pf::OnFailure::kEndWalk,
              {pf::RenameStep("cannot undo", gone, a)}});
    const pf::Applied applied = pf::ApplyPlan(plan, nullptr, nullptr);
    // The ignored step counts as done although it changed nothing: one step passed, then the
    // second ended the plan.
    EXPECT_EQ(applied.done, 1u);
    // The meaning is that of the step which ended the plan, not of the ignored one; it tells the
    // caller how far the failure reaches.
    EXPECT_EQ(applied.meaning, pf::OnFailure::kEndWalk);
    EXPECT_FALSE(applied.compensated);
    ASSERT_TRUE(applied.compensationFailure);
    EXPECT_EQ(applied.compensationFailure->step, "cannot undo");
}

TEST(Engine, AStopFallsBetweenTwoSteps) {
    testsupport::TempDir dir;
    const fs::path a = dir.Path() / "a";
    Touch(a);
    pf::Plan plan;
    plan.Add(pf::RenameStep("a to b", a, dir.Path() / "b"));
    plan.Add(pf::RemoveStep("remove b", dir.Path() / "b"));
    int asked = 0;
    // The question is asked before each step. The first answer is false (1 == 2), so "a" is
    // renamed; the second is true, so the plan stops before removing "b".
    const pf::Applied applied = pf::ApplyPlan(plan, nullptr, [&] { return ++asked == 2; });
    EXPECT_TRUE(applied.stopped);
    EXPECT_EQ(applied.done, 1u);
    EXPECT_TRUE(fs::exists(dir.Path() / "b")) << "the step after the stop is not applied";
}

TEST(Plans, AMoveToFinishThatFailsGivesBackTheDeletedItSetAsideItself) {
    pf::FolderFacts facts = Facts("/nowhere/P.kv2");
    facts.liveSync = false;
    facts.syncAside = EntryKind::kRegular;
    facts.deleted = EntryKind::kRegular;  // the killed run had not set it aside yet
    facts.comment = "(Recovered: ...)";
    // The true marks the value file as still on top, which is what allows the move to be finished
    // rather than given back.
    facts.values = {{"/nowhere/P.kv2/git/production.move-9", true, {}}};
    const pf::Plan plan = pf::PlanFinish(facts, FolderState::kMoveToFinish, "{}");
    // This run sets "deleted" aside itself, so its compensation must undo that as well.
    ASSERT_EQ(plan.Steps().front().text, "set deleted aside as pre_recovery_deleted");
    for (const pf::Step& step : plan.Steps()) {
        if (!std::holds_alternative<pf::FinishBranchMove>(step.action)) continue;
        std::vector<std::string> compensation;
        for (const pf::Step& undo : step.compensation) compensation.push_back(undo.text);
        // One step more than the compensation of a fresh recovery, and it comes first. The sync
        // database goes back too, although the killed run had set it aside.
        EXPECT_EQ(compensation, (std::vector<std::string>{"rename pre_recovery_deleted back to deleted",
                                                          "rename pre_recovery_sync.sqlite3 back to sync.sqlite3",
                                                          "sync the project folder", "drop the move of production"}));
        return;
    }
    // The loop returns at the first finishing step, so getting here means the plan had none and
    // the compensation was never checked.
    ADD_FAILURE() << "no step finishes the move";
}
