#include "host/host.h"

#include <cerrno>

namespace nuvik {

Result Host::ReadRest(int number, std::string* bytes) {
  std::string block;
  while (ReadBlock(number, &block, kFileBlockSize)) bytes->append(block);
  // A read that fails before the end leaves unread bytes behind.
  return AtEnd(number) ? Result() : Result::Failure(EIO);
}

}  // namespace nuvik
