# array, json, socket and the other extensible modules: a module of the same
# name on sys.path wins over the built-in one (an expected-output file: a
# python3 that has array built into the interpreter cannot be overridden so).
import sys
sys.dont_write_bytecode = True
sys.path.insert(0, 'fixtures/override')
import array
import json
import socket
print(json.WHO, array.WHO, socket.WHO, hasattr(json, 'dumps'))
sys.path.pop(0)
for name in ('json', 'array', 'socket'):
    del sys.modules[name]
import json
print(json.dumps([1]), hasattr(json, 'WHO'))
# a folder that only shares the name does not hide the module
sys.path.insert(0, 'fixtures/datafolders')
del sys.modules['json']
import json
print(json.dumps({'ok': True}))
