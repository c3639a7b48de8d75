// Numbers as German writes them, with grouped thousands and a decimal
// comma, for a stream or a program that a user's locale may have set: the
// writers of paintshop_lab must write the same bytes under it.
#pragma once

#include <locale>
#include <string>

namespace paintshop::lab {

struct Grouping : std::numpunct<char> {
    char do_decimal_point() const override {
        return ',';
    }
    char do_thousands_sep() const override {
        return '.';
    }
    std::string do_grouping() const override {
        return "\3";
    }
};

} // namespace paintshop::lab
