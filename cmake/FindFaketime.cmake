# Finds libfaketime, the preload library that runs a program on a virtual
# clock. Sets Faketime_LIBRARY to the multi-threaded variant.
find_library(Faketime_LIBRARY
    NAMES libfaketimeMT.so.1 faketimeMT
    PATH_SUFFIXES faketime)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Faketime REQUIRED_VARS Faketime_LIBRARY)
mark_as_advanced(Faketime_LIBRARY)
