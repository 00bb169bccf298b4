// Loaded into upd-convert by the tests (LD_PRELOAD) in place of a disk that fails: a sync of a
// folder fails with the error number in UPD_TEST_FOLDER_SYNC_ERROR, while files sync as usual. A
// disk that refuses to take a folder's new names cannot be had otherwise without the rights of
// the system's administrator.

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

extern "C" int fsync(int AFd) {
  using TSync = int (*)(int);
  static const TSync Real = reinterpret_cast<TSync>(dlsym(RTLD_NEXT, "fsync"));
  struct stat St;
  const char* Error = std::getenv("UPD_TEST_FOLDER_SYNC_ERROR");
  if (Error != nullptr && fstat(AFd, &St) == 0 && S_ISDIR(St.st_mode)) {
    errno = std::atoi(Error);
    return -1;
  }
  return Real(AFd);
}
