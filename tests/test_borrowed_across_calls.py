"""Objects read from something the caller's code can change stay held while
that code runs: each script changes, from code our functions run, what they
read a moment before, and the program goes on with the host's answer."""

import pytest

from fresh import run_python

# The keyword defaults of json.dumps, read when the model module is first
# imported, are replaced by the comparison of one of their own keys.
KWDEFAULTS_REPLACED = '''
    import json

    class Key:
        def __hash__(self):
            return hash("skipkeys")

        def __eq__(self, other):
            json.dumps.__kwdefaults__ = None
            return False

    saved = json.dumps.__kwdefaults__
    kw = dict(saved)
    del kw["skipkeys"]
    kw[Key()] = False
    json.dumps.__kwdefaults__ = kw
    del kw
    from kelmora.external.struva import struva
    print(json.dumps.__kwdefaults__)
    json.dumps.__kwdefaults__ = saved
    print(struva.Model()._serialize()["nodes"])
'''

# The module's `cast`, a function that only returns its value, would be given
# another code object if the reader ran any code while it first finds out what
# that code does: it runs none, so the profiler sees nothing to act on.
CAST_CODE_REPLACED = '''
    import sys
    import xml.etree.ElementTree as ET
    from kelmora import _local
    from kelmora.external.struva import struva

    def cast(typ, val):
        return val

    cast.__code__ = cast.__code__.replace(co_name="cast")  # held by the function alone
    struva.cast = cast

    def profile(frame, event, arg):
        if event == "call" and frame.f_code.co_filename == "<cast>":
            sys.setprofile(None)
            cast.__code__ = (lambda typ, val: [val]).__code__

    element = ET.fromstring(
        f'<s:result xmlns:s="{_local.STRUVA_XML_NS}"><s:h><s:h0 t="Name"/><s:h1 t="Rz"/></s:h>'
        '<s:row><s:p0 v="S1"/><s:p1 v="1.5"/></s:row></s:result>')
    sys.setprofile(profile)
    try:
        struva.OutputFileParser._result_element_to_dict(element)
    except TypeError as e:
        print(type(e).__name__, e)
    sys.setprofile(None)
    cast.__code__ = (lambda typ, val: val).__code__
    print(struva.OutputFileParser._result_element_to_dict(element))
'''

CASES = {
    "json-keyword-defaults-replaced-by-a-key": (KWDEFAULTS_REPLACED, ["None", "[]"]),
    "cast-code-read-without-running-code": (CAST_CODE_REPLACED, ["{'Name': ['S1'], 'Rz': ['1.5']}"]),
}


@pytest.mark.parametrize("name", list(CASES))
def test_held_while_code_runs(name):
    script, expected = CASES[name]
    run = run_python(script)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == expected
