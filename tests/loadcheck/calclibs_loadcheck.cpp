// A program linked against all ten calculation libraries, as the main program
// is: it starts only when every library is found beside it.
#include <cstdio>

int main() {
  std::puts("ok");
  return 0;
}
