// A program that only links: one layer's library whole, with the libraries
// below it (src/CMakeLists.txt). An undefined symbol means a call upwards.
int main() { return 0; }
