/*
 * Runs the lab as a child process through sim::execute, either from an argument list or from a
 * shell line, and gives tests the text and file listings they compare its results with.
 */
#include "lab.hpp"

#include "cmdutil/command_line.hpp"
#include "cmdutil/temporary.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace paintshop::lab {

sim::Outcome lab(std::vector<std::string> args, int input) {
    args.insert(args.begin(), LAB);
    sim::Command c;
    c.argv = args;
    c.input = input;
    return sim::execute(c);
}

sim::Outcome run_again(const std::string &line) {
    const std::string name = "paintshop_lab ";
    EXPECT_EQ(line.rfind(name, 0), 0u) << line;
    // The shell parses the quoting in the rest of the line, and exec replaces it with the lab, so
    // no shell stays in between.
    return sim::execute(
        {"/bin/sh", "-c",
         "exec " + cmdutil::quoted(LAB) + " " + line.substr(name.size())});
}

std::string narrative_of(const sim::Outcome &shop) {
    std::string lines;
    for (const sim::Entry &e : shop.entries("out")) {
        char stamp[32];
        // At least four columns and up to nine significant digits: "2.50" becomes " 2.5 s  ".
        std::snprintf(stamp, sizeof stamp, "%4.9g s  ",
                      std::atof(e.at.c_str()));
        lines += stamp + e.rest + "\n";
    }
    return lines;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Folder::Folder() {
    path_ = cmdutil::temporary_directory("paintshop_lab_test").value_or("");
}

Folder::~Folder() {
    std::error_code ignored;
    // The path is empty when no directory could be made, and then there is nothing to remove.
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

std::string Folder::listing() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry :
         std::filesystem::directory_iterator(path_, ignored))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string &n : names)
        text += n + "\n";
    return text;
}

} // namespace paintshop::lab
