"""Builds a few struva model objects and prints their object forms, as the
model document will hold them, as JSON."""
import json

from kelmora.external.struva import object as o


def main():
    concrete = o.Material(1, "C30/37")
    soft_soil = o.NonLinearFunction(1, "soft soil", o.NonLinearFunction.Type.NONLINEAR_SUBSOIL,
                                    o.NonLinearFunction.Support.RIGID, o.NonLinearFunction.Support.FREE,
                                    [(0.0, 0.0), (0.01, 2.5e5), (0.05, 4.0e5)])
    objects = [
        o.Layer(1, "Structure", comment="load-bearing parts", structural_model_only=False),
        soft_soil,
        o.Subsoil(1, "Clay", 5.0e7, c1z=o.Subsoil.C1z.NONLINEAR_FUNCTION, nonlinear_function=soft_soil,
                  is_drained=True),
        o.Orthotropy(1, "Ribbed slab", concrete, 0.25, D11=1.2e8, D22=3.5e7),
        o.Selection(1, "Ground floor", [{"id": 1, "name": "Structure", "type": "Layer"}]),
    ]
    document = {type(obj).__name__: [obj] for obj in objects}
    print(json.dumps(document, default=lambda value: value._serialize(), indent=2))


if __name__ == "__main__":
    main()
