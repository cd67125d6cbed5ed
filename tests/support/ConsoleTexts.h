// The tool's console texts as the end-to-end tests expect them: the banner,
// the three questions, the per-project question and the summary.
#pragma once

#include <string>

namespace testsupport {

extern const std::string kBanner;
extern const std::string kQuestion1;  // apps still running
extern const std::string kQuestion2;  // recover all
extern const std::string kQuestion3;  // upgrade
// The three questions answered no/yes/no-or-yes, as printed before the walk.
extern const std::string kQuestions;

std::string Question(const std::string& name, const std::string& modified);
std::string Summary(int count);
// The line of a project that began and was not recovered, with its cause.
std::string NotRecovered(const std::string& cause, const std::string& folderShown);
// The console text after the banner (all of it when the banner is missing).
std::string AfterBanner(const std::string& err);

}  // namespace testsupport
