#!/usr/bin/env python3
"""Loads a VST3 module with dlopen, as a Linux host does, and lists its factory's classes.

usage: vst3_factory.py MODULE.so

Calls ModuleEntry with the module's handle, then GetPluginFactory, and prints the factory's vendor
and one line per class ("category<TAB>name"), through nothing but ctypes (no compiler needed).
"""

import ctypes
import sys


class FactoryInfo(ctypes.Structure):
    _fields_ = [("vendor", ctypes.c_char * 64), ("url", ctypes.c_char * 256),
                ("email", ctypes.c_char * 128), ("flags", ctypes.c_int32)]


class ClassInfo(ctypes.Structure):
    _fields_ = [("cid", ctypes.c_char * 16), ("cardinality", ctypes.c_int32),
                ("category", ctypes.c_char * 32), ("name", ctypes.c_char * 64)]


def main():
    module = ctypes.CDLL(sys.argv[1], mode=ctypes.RTLD_LOCAL)
    module.ModuleEntry.restype = ctypes.c_bool
    module.ModuleEntry.argtypes = [ctypes.c_void_p]
    if not module.ModuleEntry(module._handle):
        print("ModuleEntry failed")
        return 1
    module.GetPluginFactory.restype = ctypes.c_void_p
    factory = module.GetPluginFactory()
    if not factory:
        print("GetPluginFactory returned nothing")
        return 1

    # IPluginFactory: FUnknown's queryInterface, addRef, release, then getFactoryInfo,
    # countClasses, getClassInfo, createInstance.
    vtable = ctypes.cast(ctypes.cast(factory, ctypes.POINTER(ctypes.c_void_p))[0], ctypes.POINTER(ctypes.c_void_p))
    method = lambda index, *argtypes: ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, *argtypes)(vtable[index])
    release = method(2)
    info = FactoryInfo()
    method(3, ctypes.POINTER(FactoryInfo))(factory, ctypes.byref(info))
    print("vendor\t" + info.vendor.decode())
    for index in range(method(4)(factory)):
        cls = ClassInfo()
        method(5, ctypes.c_int32, ctypes.POINTER(ClassInfo))(factory, index, ctypes.byref(cls))
        print(f"{cls.category.decode()}\t{cls.name.decode()}")
    release(factory)
    module.ModuleExit.restype = ctypes.c_bool
    module.ModuleExit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
