// The whole library is linked in (see corvane_link_checks); nothing runs.
int main() { return 0; }
