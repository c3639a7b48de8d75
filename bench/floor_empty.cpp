// The floor of a run: a program that starts, does nothing and ends, built and
// linked as the paint shops are.

int main() {
    return 0;
}
