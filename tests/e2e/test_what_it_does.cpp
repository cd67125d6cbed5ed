// What the shipped docs tell a user the tool does to a project folder, held to
// what the real tool does. README.md's section between its what-it-does marks
// is the text the build makes the man page's and the Windows README.txt's
// from; each of the three is read here as a user reads it (the roff and the
// CRLF undone), its list of what a recovered folder holds is parsed, and a
// beta and a current project are recovered with each answer to "Upgrade?".
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/ConsoleTexts.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"
#include "support/ToolHome.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

const char* const kBeginMark = "<!-- what-it-does: begin";
const char* const kEndMark = "<!-- what-it-does: end -->";

struct ShippedDoc {
    std::string label;
    std::string text;  // as a user reads it, line ends and all
};

// README.md's section, without its marks.
std::string ReadmeSection() {
    const std::string readme = ReadFileBytes(TANDRELS_README_MD);
    const size_t begin = readme.find(kBeginMark);
    const size_t open = begin == std::string::npos ? begin : readme.find("-->\n", begin);
    const size_t end = readme.find(kEndMark);
    if (open == std::string::npos || end == std::string::npos || end < open) {
        ADD_FAILURE() << "README.md has no section between \"" << kBeginMark << "\" and \"" << kEndMark << "\"";
        return std::string();
    }
    return readme.substr(open + 4, end - open - 4);
}

// The man page's text: requests dropped, the escapes it uses read as what
// they show. An escape not known here is kept, so that the text then reads
// otherwise than the README's.
std::string ManPageText(const std::string& roff) {
    static const std::pair<const char*, const char*> kEscapes[] = {
        {"\\(lq", "\""}, {"\\(rq", "\""}, {"\\(dq", "\""}, {"\\(aq", "'"}, {"\\%", ""}, {"\\&", ""},
        {"\\-", "-"}, {"\\e", "\\"}, {"\\fI", ""}, {"\\fB", ""}, {"\\fR", ""}, {"\\fP", ""},
    };
    std::string text;
    for (const std::string& line : Lines(roff)) {
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) continue;
        std::string shown;
        for (size_t at = 0; at < line.size();) {
            bool replaced = false;
            for (const auto& [escape, with] : kEscapes) {
                if (line.compare(at, std::char_traits<char>::length(escape), escape) == 0) {
                    shown += with;
                    at += std::char_traits<char>::length(escape);
                    replaced = true;
                    break;
                }
            }
            if (!replaced) shown += line[at++];
        }
        text += shown + "\n";
    }
    return text;
}

// The README.txt as Windows shows it: every line ended with CRLF.
std::string WindowsText(const std::string& bytes) {
    std::string text;
    for (size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\n' && (at == 0 || bytes[at - 1] != '\r')) {
            ADD_FAILURE() << "README.txt: a line end without CR at byte " << at;
        }
        if (bytes[at] != '\r') text += bytes[at];
    }
    return text;
}

std::vector<ShippedDoc> ShippedDocs() {
    return {
        {"README.md", ReadmeSection()},
        {"man tandrels-recovery", ManPageText(ReadFileBytes(TANDRELS_RECOVERY_MAN_PAGE))},
        {"README.txt", WindowsText(ReadFileBytes(TANDRELS_WINDOWS_README_TXT))},
    };
}

// Runs of white space as one space, and (with `dropListMarks`) no "- " that
// opens a list item: the words as they read in any of the three forms.
std::string Flat(const std::string& text, bool dropListMarks = false) {
    std::string in = text;
    if (dropListMarks) in = std::regex_replace(in, std::regex("(^|\n)- "), "$1");
    return std::regex_replace(std::regex_replace(in, std::regex("\\s+"), " "), std::regex("^ | $"), "");
}

// One line of the docs' list of what a recovered folder holds.
struct FolderClaim {
    std::string kind;    // "beta" or "current"
    std::string before;  // the folder's name, "X" standing for the project's
    std::string answer;  // to "Upgrade?": "yes", "no" or "either"
    std::string after;
    std::map<std::string, std::string> entries;  // name -> what the doc says of it, if anything
};

struct WhatItDoes {
    std::set<std::string> heldBefore;  // what the listed folders held before the recovery
    std::vector<FolderClaim> folders;
};

const std::string kEntry = "\"([^\"]+)\"(?: \\(([^()]*)\\))?";

std::set<std::string> QuotedNames(const std::string& text) {
    std::set<std::string> names;
    const std::regex quoted("\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

WhatItDoes ParseWhatItDoes(const std::string& label, const std::string& docText) {
    const std::string text = Flat(docText);
    WhatItDoes parsed;
    std::smatch lead;
    if (!std::regex_search(text, lead, std::regex("Once recovered, a project folder that held (.*?) looks like this:")))
        ADD_FAILURE() << label << ": no list of what a recovered folder holds in:\n" << docText;
    else
        parsed.heldBefore = QuotedNames(lead[1]);

    const std::regex claimForm(
        "a (beta|current) folder \"([^\"]+)\", (whatever the answer to \"Upgrade\\?\"|with the answer (yes|no) to "
        "\"Upgrade\\?\"), (?:becomes|stays) \"([^\"]+)\" holding (.*?)[;.](?= |$)");
    const std::regex entriesForm("^" + kEntry + "(?:(?:, | and )" + kEntry + ")*$");
    const std::regex entryForm(kEntry);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), claimForm); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        FolderClaim claim{m[1], m[2], m[4].matched ? m[4].str() : "either", m[5], {}};
        const std::string entries = m[6];
        EXPECT_TRUE(std::regex_match(entries, entriesForm)) << label << ": entries not read as a list: " << entries;
        for (auto e = std::sregex_iterator(entries.begin(), entries.end(), entryForm); e != std::sregex_iterator(); ++e)
            claim.entries[(*e)[1]] = (*e)[2];
        parsed.folders.push_back(claim);
    }
    return parsed;
}

// "X.kv2" for the project "Old beta": "Old beta.kv2".
std::string Named(const std::string& docName, const std::string& title) {
    return docName.rfind("X", 0) == 0 ? title + docName.substr(1) : docName;
}

std::set<std::string> EntryNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().u8string());
    return names;
}

struct Project {
    const char* kind;
    const char* title;  // the project's name and its folder's title
    const char* extension;
    const char* version;  // its "version" text
};

const Project kProjects[] = {
    {"beta", "Old beta", ".kv", "{\"dataModel\":\"1.0\"}"},
    {"current", "Spot A", ".kv2", "{\"dataModel\":\"2.0.0\",\"suiteClient\":\"2017\"}"},
};

struct ProjectBefore {
    std::map<std::string, std::string> files;  // top-level files' bytes
    StoreState store;
};

// The folder the doc's line names is the folder the run left, entry for entry.
void ExpectAsClaimed(const std::string& label, const FolderClaim& claim, const fs::path& hub, const Project& project,
                     const ProjectBefore& before) {
    SCOPED_TRACE(label + ": " + claim.kind + " folder \"" + claim.before + "\", answer " + claim.answer);
    EXPECT_EQ(claim.before, std::string("X") + project.extension);
    const fs::path folder = hub / fs::u8path(Named(claim.after, project.title));
    ASSERT_TRUE(fs::is_directory(folder)) << folder << " is not there; the hub holds: " << ::testing::PrintToString(EntryNames(hub));
    if (claim.after != claim.before) {
        EXPECT_FALSE(Exists(hub / fs::u8path(Named(claim.before, project.title))));
    }

    std::set<std::string> claimed;
    for (const auto& [name, note] : claim.entries) claimed.insert(name);
    EXPECT_EQ(EntryNames(folder), claimed);

    for (const auto& [name, note] : claim.entries) {
        SCOPED_TRACE(name + " (" + note + ")");
        if (note.empty()) continue;
        if (note == "with the recovery commit") {
            ASSERT_EQ(name, "git");
            const StoreState after = ShowStore(folder);
            EXPECT_NE(after.production, before.store.production);
            EXPECT_EQ(after.parents, 1);
            EXPECT_EQ(after.parent, before.store.head);
            EXPECT_EQ(after.message.rfind("Tandrels Recovery (Recovered: ", 0), 0u) << after.message;
        } else if (note == "the old \"version\"") {
            EXPECT_EQ(ReadFileBytes(folder / name), before.files.at("version"));
        } else if (note == "the current one") {
            ASSERT_EQ(name, "version");
            EXPECT_EQ(ReadFileBytes(folder / name), kCurrentVersionText);
        } else if (note == "as it was") {
            ASSERT_EQ(before.files.count(name), 1u) << "there was no " << name;
            EXPECT_EQ(ReadFileBytes(folder / name), before.files.at(name));
        } else {
            ADD_FAILURE() << "the doc says this of " << name << ", which this test does not know how to check";
        }
    }
}

struct UpgradeCase {
    const char* answer;  // to "Upgrade?"
    const char* input;   // the whole dialog: apps closed, recover all, the answer, Enter
};

}  // namespace

TEST(WhatItDoes, ShippedDocsNameWhatTheRunLeaves) {
    const std::vector<ShippedDoc> docs = ShippedDocs();
    std::vector<WhatItDoes> parsed;
    for (const ShippedDoc& doc : docs) parsed.push_back(ParseWhatItDoes(doc.label, doc.text));

    const UpgradeCase cases[] = {
        {"yes", "no\nyes\nyes\n\n"},
        {"no", "no\nyes\nno\n\n"},
    };
    for (const UpgradeCase& c : cases) {
        SCOPED_TRACE(std::string("answer ") + c.answer + " to \"Upgrade?\"");
        ToolHome home;
        std::map<std::string, ProjectBefore> before;
        std::string recovering;
        for (const Project& project : kProjects) {
            const fs::path folder = home.Hub() / fs::u8path(std::string(project.title) + project.extension);
            MakeProject(folder, {"--name", project.title, "--time", kOct4, "--deleted", "--version-text", project.version});
            ProjectBefore& b = before[project.kind];
            for (const auto& entry : fs::directory_iterator(folder))
                if (fs::is_regular_file(entry.symlink_status()))
                    b.files[entry.path().filename().u8string()] = ReadFileBytes(entry.path());
            b.store = ShowStore(folder);
            recovering += std::string("Recovering: ") + project.title + "\n";
            // The projects are what the docs' list starts from.
            for (size_t d = 0; d < docs.size(); ++d)
                EXPECT_EQ(EntryNames(folder), parsed[d].heldBefore) << docs[d].label << ", " << project.title;
        }

        const ProcessResult result = home.Run(c.input);
        ASSERT_EQ(AfterBanner(result.err), kQuestions + recovering + Summary(2));

        for (size_t d = 0; d < docs.size(); ++d) {
            for (const Project& project : kProjects) {
                std::vector<const FolderClaim*> lines;
                for (const FolderClaim& claim : parsed[d].folders)
                    if (claim.kind == project.kind && (claim.answer == c.answer || claim.answer == "either"))
                        lines.push_back(&claim);
                ASSERT_EQ(lines.size(), 1u) << docs[d].label << ": " << lines.size() << " lines for a " << project.kind
                                            << " folder with the answer " << c.answer << " in:\n"
                                            << docs[d].text;
                ExpectAsClaimed(docs[d].label, *lines[0], home.Hub(), project, before.at(project.kind));
            }
        }
    }
}

// The man page and the Windows README.txt carry README.md's section word for
// word, the README.txt line for line.
TEST(WhatItDoes, ManPageAndWindowsReadmeCarryTheReadmeSection) {
    const std::string section = ReadmeSection();
    ASSERT_FALSE(Flat(section).empty());
    for (const ShippedDoc& doc : ShippedDocs()) {
        SCOPED_TRACE(doc.label);
        EXPECT_NE(Flat(doc.text, true).find(Flat(section, true)), std::string::npos) << doc.text;
    }
    const std::string windows = WindowsText(ReadFileBytes(TANDRELS_WINDOWS_README_TXT));
    EXPECT_NE(windows.find(section), std::string::npos) << windows;
}
