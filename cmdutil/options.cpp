#include "options.hpp"

#include <getopt.h>
#include <string>
#include <utility>

namespace paintshop::cmdutil {

Option::Option(const char *name_, char letter_, std::function<void()> flag_)
    : name(name_), letter(letter_), flag(std::move(flag_)) {}

Option::Option(const char *name_, char letter_,
               std::function<void(const char *)> read_)
    : name(name_), letter(letter_), read(std::move(read_)) {}

int read_options(int argc, char **argv, const std::vector<Option> &options,
                 const Refusal &refused, bool operands_end) {
    // An option without a letter is known to getopt_long by a number past
    // every character's, in the order of the list: the first is 256.
    constexpr int FIRST_LONG_ONLY = 256;
    std::vector<option> table;
    std::vector<int> keys;
    std::string letters = operands_end ? "+:" : ":";
    int long_only = FIRST_LONG_ONLY;
    for (const Option &o : options) {
        int key = o.letter != 0 ? o.letter : long_only++;
        int has_arg = o.read ? required_argument : no_argument;
        table.push_back({o.name, has_arg, nullptr, key});
        keys.push_back(key);
        if (o.letter != 0)
            letters += std::string(1, o.letter) + (o.read ? ":" : "");
    }
    table.push_back({nullptr, 0, nullptr, 0});

    // From argv[1], with getopt's state made afresh: a command line read
    // before leaves nothing behind.
    optind = 0;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, letters.c_str(), table.data(),
                            nullptr)) != -1) {
        size_t k = 0;
        while (k < keys.size() && keys[k] != c)
            k++;
        if (k == keys.size())
            refused(c);
        else if (options[k].read)
            options[k].read(optarg);
        else
            options[k].flag();
    }
    return optind;
}

} // namespace paintshop::cmdutil
