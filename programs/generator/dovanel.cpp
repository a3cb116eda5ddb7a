// Stand-in for the sample-data generator: it touches its input file, prints the number
// of attributes it would generate and waits for one key.
#include <cstdio>
#include <fstream>
#include <iostream>

int main() {
  std::ifstream input("iris.arff");
  input.close();
  std::cout << 4u << std::endl;
  std::getchar();
  return 0;
}
