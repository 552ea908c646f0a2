// short_name NAME: writes the DOS form that Windows gives the file NAME in the current
// directory, its short name in upper case, so that a test can expect what the program
// shows for a long name.

#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  char short_path[MAX_PATH + 1] = {};
  const DWORD length = GetShortPathNameA(argv[1], short_path, sizeof short_path);
  if (length == 0 || length > MAX_PATH) {
    return 1;
  }
  std::string name(short_path, length);
  name = name.substr(name.find_last_of("\\/") + 1);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    }
  }
  std::fputs(name.c_str(), stdout);
  return 0;
}
