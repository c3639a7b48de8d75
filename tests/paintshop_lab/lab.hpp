// What the tests of paintshop_lab share: running it, reading the files it
// writes, and a folder of a test's own for them.
#pragma once

#include "driver.hpp"

#include <string>
#include <vector>

namespace paintshop::lab {

// Runs paintshop_lab with these arguments to its end, with standard input
// from the descriptor input, or from /dev/null.
sim::Outcome lab(std::vector<std::string> args, int input = -1);

// Runs a line that begins with paintshop_lab, as the command that makes a
// run again gives it, as a shell reads it, with the lab's own path in its
// place.
sim::Outcome run_again(const std::string &line);

// The narrative as run prints it, every line of output with its time in
// front, of a run that paintshop_sim made and recorded.
std::string narrative_of(const sim::Outcome &shop);

// A file's bytes; empty if it cannot be read.
std::string read_file(const std::string &path);

// A folder of a test's own, removed with what is in it at the end.
class Folder {
  public:
    Folder();
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    const std::string &path() const {
        return path_;
    }
    std::string operator/(const std::string &name) const {
        return path_ + "/" + name;
    }
    // The names of the files in it, sorted, one a line.
    std::string listing() const;

  private:
    std::string path_;
};

} // namespace paintshop::lab
