"""A kind compared with enumeration members by `==`, in the order of each group,
stopping at the first match, each member read just before its comparison, and
the first missing value raising before the next group is compared: the
domain interface's eccentricity checks. Each script runs in a fresh interpreter
against the modules and against the plain twins of bench/, and both must print
what plain Python prints (written beside each script)."""

from twins import ours_and_twin

PELVOR = ("kelmora.external.pelvor", "pelvor_plain")

DOMAIN = """
    from kelmora.external import pelvor as p
    E = p.Domain.EccentricityType
    m = p.Model()
    mat = m.materials.add_from_catalog("C", p.Material.DesignCode.EURO_CODE)
    n = [m.nodes.create(i, 0, 0) for i in range(3)]
    d = m.domains.create([m.lines.create(n[0], n[1])], surface_type=p.Domain.SurfaceType.PLATE, thickness=0.2,
                         material=mat)
"""

# A kind whose == raises only against TWO_WAY never reaches it: CONSTANT matches
# first, and the missing ecc_1 raises before the second group is compared.
FIRST_MATCH = DOMAIN + """
    class K:
        name = "K"; value = 1
        def __eq__(self, o):
            if o is E.TWO_WAY: raise RuntimeError("compared with TWO_WAY")
            return o is E.CONSTANT
        __hash__ = object.__hash__
    try:
        d.set_eccentricity(K())
    except Exception as e:
        print(type(e).__name__, e)
"""
FIRST_MATCH_PRINTS = "ModelError 'ecc_1' must be set for eccentricity_type = K\n"

# The members' reads and the comparisons made, in their order.
RECORDED = DOMAIN + """
    log = []

    class Kinds:
        def __getattr__(self, name):
            log.append("read " + name)
            return getattr(E, name)

    class Kind:
        value = 9
        def __init__(self, name, equal_to=(), raising=()):
            self.name, self.equal_to, self.raising = name, equal_to, raising
        def __eq__(self, other):
            log.append("== " + other.name)
            if other.name in self.raising:
                raise RuntimeError("compared with " + other.name)
            return other.name in self.equal_to
        __hash__ = object.__hash__

    p.Domain.EccentricityType = Kinds()
    point = (1.0, 2.0, 3.0)
    group_1 = {"ecc_1": 0.1}
    group_2 = dict(group_1, ecc_2=0.2, p1=point, p2=point)
    for kind, values in [
        (Kind("A", ["CONSTANT"]), {}),
        (Kind("A", ["CONSTANT"]), group_1),
        (Kind("B", ["TWO_WAY"]), group_1),
        (Kind("B", ["TWO_WAY"]), dict(group_2, ecc_3=0.3)),
        (Kind("C", ["ONE_WAY"], ["TWO_WAY"]), {}),
        (Kind("C", ["ONE_WAY"], ["TWO_WAY"]), {"ecc_1": 0.1, "ecc_2": 0.2, "p1": point}),
        (Kind("C", ["ONE_WAY"], ["TWO_WAY"]), group_2),
        (Kind("D", [], ["ONE_WAY"]), {}),
        (Kind("N"), {}),
        (E.TWO_WAY, {"ecc_1": 0.1, "ecc_2": 0.2}),
        (E.TOP_ALIGNED, {}),
    ]:
        log.clear()
        try:
            d.set_eccentricity(kind, **values)
            print("recorded", log)
        except Exception as e:
            print(type(e).__name__, e, log)
    print([f[1]["DomainExcentricity"]["ExcentricityType"] for f in m.domains._instructions.serialize()["Functions"]
           if f[0] == "SetExcentricity"])
"""
G1 = "'read CONSTANT', '== CONSTANT', 'read ONE_WAY', '== ONE_WAY', 'read TWO_WAY', '== TWO_WAY'"
G2 = "'read ONE_WAY', '== ONE_WAY', 'read TWO_WAY', '== TWO_WAY'"
G3 = "'read TWO_WAY', '== TWO_WAY'"
RECORDED_PRINTS = f"""\
ModelError 'ecc_1' must be set for eccentricity_type = A ['read CONSTANT', '== CONSTANT']
recorded ['read CONSTANT', '== CONSTANT', {G2}, {G3}]
ModelError 'ecc_2' must be set for eccentricity_type = B [{G1}, {G2}]
ModelError 'p3' must be set for eccentricity_type = B [{G1}, {G2}, {G3}]
ModelError 'ecc_1' must be set for eccentricity_type = C ['read CONSTANT', '== CONSTANT', 'read ONE_WAY', '== ONE_WAY']
ModelError 'p2' must be set for eccentricity_type = C ['read CONSTANT', '== CONSTANT', 'read ONE_WAY', '== ONE_WAY', \
'read ONE_WAY', '== ONE_WAY']
RuntimeError compared with TWO_WAY ['read CONSTANT', '== CONSTANT', 'read ONE_WAY', '== ONE_WAY', \
'read ONE_WAY', '== ONE_WAY', {G3}]
RuntimeError compared with ONE_WAY ['read CONSTANT', '== CONSTANT', 'read ONE_WAY', '== ONE_WAY']
recorded [{G1}, {G2}, {G3}]
ModelError 'p1' must be set for eccentricity_type = TWO_WAY ['read CONSTANT', 'read ONE_WAY', 'read TWO_WAY', \
'read ONE_WAY', 'read TWO_WAY']
recorded ['read CONSTANT', 'read ONE_WAY', 'read TWO_WAY', 'read ONE_WAY', 'read TWO_WAY', 'read TWO_WAY']
[9, 9, 4]
"""



def test_eccentricity_stops_at_the_first_match():
    assert ours_and_twin(PELVOR, FIRST_MATCH) == (FIRST_MATCH_PRINTS, FIRST_MATCH_PRINTS)


def test_eccentricity_reads_and_compares_in_order():
    assert ours_and_twin(PELVOR, RECORDED) == (RECORDED_PRINTS, RECORDED_PRINTS)


def _leak_eccentricity_checks():
    from kelmora.external import pelvor as p
    E = p.Domain.EccentricityType

    class Kind:
        name, value = "K", 9

        def __eq__(self, other):
            if other is E.TWO_WAY:
                raise RuntimeError
            return other is E.ONE_WAY

        __hash__ = object.__hash__

    m = p.Model()
    mat = m.materials.add_from_catalog("C", p.Material.DesignCode.EURO_CODE)
    n = [m.nodes.create(i, 0, 0) for i in range(2)]
    d = m.domains.create([m.lines.create(n[0], n[1])], surface_type=p.Domain.SurfaceType.PLATE, thickness=0.2,
                         material=mat)
    point = (1.0, 2.0, 3.0)
    for kind, values in ((Kind(), {}), (Kind(), dict(ecc_1=1, ecc_2=2, p1=point, p2=point)), (E.TWO_WAY, {}),
                         (E.CONSTANT, {"ecc_1": 1})):
        try:
            d.set_eccentricity(kind, **values)
        except Exception:  # the missing value's ModelError, or what == raised
            pass


LEAK_CASES = [_leak_eccentricity_checks]
