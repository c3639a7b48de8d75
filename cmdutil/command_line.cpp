// Command lines: see command_line.hpp.
#include "command_line.hpp"

#include "cmdutil/quote.h"

namespace paintshop::cmdutil {

std::string quoted(const std::string &word) {
    // The first call has no buffer and only measures. For it's it returns 9, the length of
    // 'it'\''s'.
    std::string q(paintshop_quote(nullptr, 0, word.c_str()), '\0');
    // The size counts the string's own terminator; with q.size() alone, the last character, often
    // the closing quote, would be lost to the null.
    paintshop_quote(q.data(), q.size() + 1, word.c_str());
    return q;
}

std::string shell_line(const std::vector<std::string> &words) {
    std::string line;
    // An empty word comes back as two quotes, so the line is empty only before the first word and
    // no blank is missed.
    for (const std::string &w : words)
        line += (line.empty() ? "" : " ") + quoted(w);
    return line;
}

std::vector<std::string> words(const SimCommand &c) {
    std::vector<std::string> w = {c.sim, "--start=@" + std::to_string(c.start)};
    if (c.replay)
        w.push_back("--replay=" + *c.replay);
    // A replay wins over a seed: with both set, the seed is left out, and so is the strategy
    // below.
    if (c.replay && !c.build_id.empty())
        w.push_back("--build-id=" + c.build_id);
    else if (!c.replay && c.seed)
        w.push_back("--seed=" + std::to_string(*c.seed));
    if (c.replay && c.lenient)
        w.push_back("--lenient");
    if (!c.strategy.empty() && !c.replay)
        w.push_back("--strategy=" + c.strategy);
    if (!c.record.empty())
        w.push_back("--record=" + c.record);
    if (c.spurious)
        w.push_back("--spurious");
    if (!c.stop.empty())
        w.push_back("--stop=" + c.stop);
    if (!c.rand_script.empty())
        w.push_back("--rand=" + c.rand_script);
    if (c.fail_start > 0)
        w.push_back("--fail-start=" + std::to_string(c.fail_start));
    // Ends the simulator's own options, so that a program argument such as --seed=1 stays the
    // program's.
    w.push_back("--");
    w.push_back(c.program);
    w.insert(w.end(), c.args.begin(), c.args.end());
    return w;
}

} // namespace paintshop::cmdutil
