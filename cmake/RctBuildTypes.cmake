# Build type "asan": address and undefined-behaviour sanitizers, debug info.
set(CMAKE_CXX_FLAGS_ASAN
    "-O1 -g -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
    CACHE STRING "C++ flags of the asan build" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_ASAN "-fsanitize=address,undefined" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_ASAN "-fsanitize=address,undefined" CACHE STRING "" FORCE)
# Build type "tsan": the thread sanitizer, debug info (the threaded suites:
# device, editor, online and the windows; see tests/CMakeLists.txt). GCC 12's
# flow warnings misfire on standard-library code under this instrumentation
# (a string's buffer "out of bounds" or "overflowed", an engaged optional
# "uninitialised"): the asan build keeps them.
set(CMAKE_CXX_FLAGS_TSAN
    "-O1 -g -fsanitize=thread -fno-omit-frame-pointer -Wno-array-bounds -Wno-maybe-uninitialized -Wno-stringop-overflow"
    CACHE STRING "C++ flags of the tsan build" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_TSAN "-fsanitize=thread" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_TSAN "-fsanitize=thread" CACHE STRING "" FORCE)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Debug CACHE STRING "Build type" FORCE)
endif()
set_property(CACHE CMAKE_BUILD_TYPE PROPERTY STRINGS Debug Release asan tsan)
