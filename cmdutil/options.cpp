#include "options.hpp"

#include <cctype>
#include <cstring>
#include <getopt.h>
#include <string>
#include <utility>

namespace paintshop::cmdutil {

namespace {

// A long option's name as the word wrote it, without the value after '='.
std::string written(const char *word) {
    std::string w = word;
    return w.substr(0, w.find('='));
}

bool is_long(const char *word) {
    return std::strncmp(word, "--", 2) == 0;
}

// Whether a word is an option of the command: "--" and whatever follows,
// or "-" and one of its letters.
bool is_option(const char *word, const std::string &letters) {
    if (is_long(word))
        return true;
    return word[0] == '-' &&
           std::isalpha(static_cast<unsigned char>(word[1])) != 0 &&
           letters.find(word[1]) != std::string::npos;
}

// What getopt_long refused, c being ':' or '?', named as the word wrote
// it. A long option always takes its whole word, so that word is the one
// before optind; a letter may stand amid others, where optind has not
// moved on yet, and is named by itself. getopt_long gives optopt the
// option's key when it knows the option, 0 when it does not, and the
// letter when a letter is refused; only a long option's key or 0 comes
// with a word that begins with "--".
// An unknown long option is ambiguous when it begins more than one name.
Refused refusal(int c, char **argv, const std::vector<Option> &options,
                const std::vector<int> &keys) {
    const char *word = argv[optind - 1];
    bool known = false;
    for (int key : keys)
        known = known || key == optopt;
    if (is_long(word) && (optopt == 0 || known)) {
        std::string name = written(word);
        int begun = 0;
        for (const Option &o : options)
            begun += std::string(o.name).rfind(name.substr(2), 0) == 0;
        return {c == ':'      ? Refused::needs_value
                : optopt != 0 ? Refused::takes_no_value
                : begun > 1   ? Refused::ambiguous
                              : Refused::unknown,
                name};
    }
    return {c == ':' ? Refused::needs_value : Refused::unknown,
            std::string("-") + static_cast<char>(optopt)};
}

} // namespace

std::string reason(const Refused &refused, const std::string &unknown) {
    switch (refused.why) {
    case Refused::needs_value:
        return "needs a value";
    case Refused::takes_no_value:
        return "takes no value";
    case Refused::ambiguous:
        return "short for more than one option";
    case Refused::unknown:
        break;
    }
    return unknown;
}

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
    std::string short_letters;
    int long_only = FIRST_LONG_ONLY;
    for (const Option &o : options) {
        int key = o.letter != 0 ? o.letter : long_only++;
        int has_arg = o.read ? required_argument : no_argument;
        table.push_back({o.name, has_arg, nullptr, key});
        keys.push_back(key);
        if (o.letter != 0)
            short_letters += o.letter;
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
            refused(refusal(c, argv, options, keys));
        else if (options[k].read && optarg == argv[optind - 1] &&
                 is_option(optarg, short_letters)) {
            // The value would be the next word, which is an option: the
            // value is missing, and that word is read next as the option
            // it is.
            const char *word = argv[optind - 2];
            optind--;
            refused({Refused::needs_value,
                     is_long(word) ? written(word)
                                   : std::string("-") + static_cast<char>(c)});
        } else if (options[k].read)
            options[k].read(optarg);
        else
            options[k].flag();
    }
    return optind;
}

} // namespace paintshop::cmdutil
