// Stand-in for the sample-data generator: it touches its input file, prints the number
// of attributes it would generate and waits for one key.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

int main() {
  // Without O_NONBLOCK a FIFO named iris.arff would hold the open until a writer came.
  const int input = ::open("iris.arff", O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (input >= 0) ::close(input);
  std::cout << 4u << std::endl;
  std::getchar();
  return 0;
}
