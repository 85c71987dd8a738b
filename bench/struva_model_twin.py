"""A plain-Python struva model builder, written the way a careful Python
developer would write it: object lists searched with `in`, the classes of the
object module looked up as module globals at each call. It builds the same
objects as `kelmora.external.struva.struva.Model` and is the yardstick of
bench/bench_model.py (also compiled with Cython there).
"""
import json

from kelmora.external.struva.object import (
    ArbitraryProfile, ArbitraryProfileSpan, AveragingStrip, Beam, CircularComposedCrossSection,
    CircularCrossSection, CircularHollowCrossSection, Concrete, CrossLink, FreeLineLoad, FreePointLoad,
    FreeSurfaceLoad, GeneralCrossSection, GeneralCrossSectionElement, HingeOnBeam, HingeOnPlane, IntegrationStrip,
    InternalEdge, Layer, LibraryCrossSection, LineForceSurface, LineLoad, LineMomentOnBeam, LineMomentOnPlane,
    LineSupportLine, LineSupportSurface, LoadCombination, LoadGroup, MeshSetup, Node, NonLinearFunction,
    NonLinearLoadCombination, NumericalCrossSection, OpenSlab, Orthotropy, PermanentLoadCase, Plane, PointLoad,
    PointLoadNode, PointMomentNode, PointSupport, PointSupportLine, ProjectData, RectangularCrossSection,
    ResultClass, RigidArm, SectionOnBeam, SectionOnPlane, Selection, SolverSetup, Subsoil, SurfaceLoad,
    SurfaceSupportSurface, ThermalLoad, ThermalSurfaceLoad, VariableLoadCase,
)
from kelmora.geometry import Vector


class Model:
    def __init__(self, *, mesh_setup=None, solver_setup=None, project_data=None):
        self._layers = {}
        self._cross_sections = []
        self._general_cross_section_elements = []
        self._concrete_materials = []
        self._subsoils = []
        self._nonlinear_functions = []
        self._orthotropy_objects = []
        self._selections = []
        self._nodes = []
        self._beams = []
        self._cross_links = []
        self._arbitrary_profile_spans = []
        self._arbitrary_profiles = []
        self._hinges_on_beam = []
        self._hinges_on_plane = []
        self._sections_on_beam = []
        self._planes = []
        self._open_slabs = []
        self._internal_edges = []
        self._rigid_arms = []
        self._point_supports = []
        self._point_supports_line = []
        self._line_supports_line = []
        self._line_supports_surface = []
        self._surface_supports = []
        self._load_cases = []
        self._load_groups = []
        self._load_combinations = []
        self._nonlinear_load_combinations = []
        self._result_classes = []
        self._point_loads = []
        self._point_loads_node = []
        self._point_moments_node = []
        self._line_loads = []
        self._line_moments_on_beam = []
        self._line_moments_on_plane = []
        self._line_force_surface_list = []
        self._surface_loads = []
        self._thermal_loads = []
        self._thermal_surface_loads = []
        self._free_surface_loads = []
        self._free_line_loads = []
        self._free_point_loads = []
        self._integration_strips = []
        self._averaging_strips = []
        self._sections_on_plane = []
        self._mesh_setup = mesh_setup if mesh_setup else MeshSetup()
        self._solver_setup = solver_setup if solver_setup else SolverSetup()
        self._project_data = project_data if project_data else ProjectData()

    # ----- a few of the read-only views ------------------------------------
    @property
    def layers(self):
        return tuple(self._layers.values())

    @property
    def nodes(self):
        return tuple(self._nodes)

    @property
    def beams(self):
        return tuple(self._beams)

    @property
    def load_cases(self):
        return tuple(self._load_cases)

    # ----- layers, material updates, functions, subsoils, orthotropy, selections
    def create_layer(self, name=None, *, comment=None, structural_model_only=None, current_used_activity=None):
        object_id = len(self._layers) + 1
        name = name if name else f"Layer{object_id}"
        if name in self._layers:
            raise ValueError(f"Layer '{name}' already exists in current model.")
        layer = Layer(object_id, name, comment, structural_model_only, current_used_activity)
        self._layers[name] = layer
        return layer

    def update_concrete_material(self, object_id, name, part, thermal_expansion=None, unit_mass=None,
                                 wet_density=None, e_modulus=None, poisson=None, g_modulus=None, log_decrement=None,
                                 specific_heat=None, thermal_conductivity=None, *, fck=None):
        concrete = Concrete(object_id, name, part, thermal_expansion, unit_mass, wet_density, e_modulus, poisson,
                            g_modulus, log_decrement, specific_heat, thermal_conductivity, fck=fck)
        self._concrete_materials.append(concrete)
        return concrete

    def create_nonlinear_function(self, name, function_type, positive_end, negative_end, impulse):
        function = NonLinearFunction(len(self._nonlinear_functions) + 1, name, function_type, positive_end,
                                     negative_end, impulse)
        self._nonlinear_functions.append(function)
        return function

    def create_subsoil(self, name, *, stiffness, c1x=None, c1y=None, c1z=None, nonlinear_function=None, c2x=None,
                       c2y=None, is_drained=None, water_air_in_clay_subgrade=None, specific_weight=None, fi=None,
                       sigma_oc=None, c=None, cu=None):
        if nonlinear_function and nonlinear_function not in self._nonlinear_functions:
            raise ValueError("Non-linear function not defined in current model")
        subsoil = Subsoil(len(self._subsoils) + 1, name, stiffness, c1x, c1y, c1z, nonlinear_function, c2x, c2y,
                          is_drained, water_air_in_clay_subgrade, specific_weight, fi, sigma_oc, c, cu)
        self._subsoils.append(subsoil)
        return subsoil

    def create_orthotropy(self, name, material, thickness, D11=None, D22=None, D12=None, D33=None, D44=None,
                          D55=None, d11=None, d22=None, d12=None, d33=None, kxy=None, kyx=None):
        orthotropy = Orthotropy(len(self._orthotropy_objects) + 1, name, material, thickness, D11, D22, D12, D33,
                                D44, D55, d11, d22, d12, d33, kxy, kyx)
        self._orthotropy_objects.append(orthotropy)
        return orthotropy

    def create_selection(self, name, objects):
        records = [{"id": o._object_id, "name": o._name, "type": o.__class__.__name__} for o in objects]
        selection = Selection(len(self._selections) + 1, name, records)
        self._selections.append(selection)
        return selection

    # ----- cross-sections ---------------------------------------------------
    def create_arbitrary_profile_span(self, length, type_of_css, cross_section_start, cross_section_end, alignment):
        if cross_section_start not in self._cross_sections:
            raise ValueError("Cross-section start not defined in current model")
        if cross_section_end not in self._cross_sections:
            raise ValueError("Cross-section end not defined in current model")
        span = ArbitraryProfileSpan(length, type_of_css, cross_section_start, cross_section_end, alignment)
        self._arbitrary_profile_spans.append(span)
        return span

    def create_rectangular_cross_section(self, name, material, width, height):
        cs = RectangularCrossSection(len(self._cross_sections) + 1, name, material, width, height)
        self._cross_sections.append(cs)
        return cs

    def create_circular_cross_section(self, name, material, diameter):
        cs = CircularCrossSection(len(self._cross_sections) + 1, name, material, diameter)
        self._cross_sections.append(cs)
        return cs

    def create_circular_hollow_cross_section(self, name, material, diameter, thickness):
        cs = CircularHollowCrossSection(len(self._cross_sections) + 1, name, material, diameter, thickness)
        self._cross_sections.append(cs)
        return cs

    def create_circular_composed_cross_section(self, name, material, material_2, diameter, thickness):
        cs = CircularComposedCrossSection(len(self._cross_sections) + 1, name, material, material_2, diameter,
                                          thickness)
        self._cross_sections.append(cs)
        return cs

    def create_numerical_cross_section(self, name, material, *, A=None, Ay=None, Az=None, AL=None, AD=None,
                                       cYUCS=None, cZUCS=None, alpha=None, Iy=None, Iz=None, Wely=None, Welz=None,
                                       Wply=None, Wplz=None, Mply_plus=None, Mply_min=None, Mplz_plus=None,
                                       Mplz_min=None, dy=None, dz=None, It=None, Iw=None, beta_y=None, beta_z=None):
        cs = NumericalCrossSection(len(self._cross_sections) + 1, name, material, A=A, Ay=Ay, Az=Az, AL=AL, AD=AD,
                                   cYUCS=cYUCS, cZUCS=cZUCS, alpha=alpha, Iy=Iy, Iz=Iz, Wely=Wely, Welz=Welz,
                                   Wply=Wply, Wplz=Wplz, Mply_plus=Mply_plus, Mply_min=Mply_min,
                                   Mplz_plus=Mplz_plus, Mplz_min=Mplz_min, dy=dy, dz=dz, It=It, Iw=Iw,
                                   beta_y=beta_y, beta_z=beta_z)
        self._cross_sections.append(cs)
        return cs

    def create_library_cross_section(self, section, profile, material, *, name=None):
        object_id = len(self._cross_sections) + 1
        cs = LibraryCrossSection(object_id, name if name else f"CS{object_id}", material, section, profile)
        self._cross_sections.append(cs)
        return cs

    def create_general_cross_section_element(self, name, element_type, points, *, material=None):
        element = GeneralCrossSectionElement(name, element_type, points, material=material)
        self._general_cross_section_elements.append(element)
        return element

    def create_general_cross_section(self, elements, *, name=None):
        for element in elements:
            if element not in self._general_cross_section_elements:
                raise ValueError("One or more elements not defined in current model")
        polygons = [e for e in elements if e._element_type == GeneralCrossSectionElement.Type.POLYGON]
        if len(polygons) != 1:
            raise ValueError("GeneralCrossSection should contain (only) one element of type POLYGON")
        object_id = len(self._cross_sections) + 1
        cs = GeneralCrossSection(object_id, name if name else f"CS{object_id}", polygons[0]._material, elements)
        self._cross_sections.append(cs)
        return cs

    # ----- nodes, beams and beam attachments --------------------------------
    def create_node(self, name, x, y, z):
        node = Node(len(self._nodes) + 1, name, x, y, z)
        self._nodes.append(node)
        return node

    def create_beam(self, begin_node, end_node, cross_section, *, name=None, ez=None, lcs_rotation=None, layer=None):
        if begin_node not in self._nodes:
            raise ValueError("Begin node not defined in current model")
        if end_node not in self._nodes:
            raise ValueError("End node not defined in current model")
        if cross_section not in self._cross_sections:
            raise ValueError("Cross-section not defined in current model")
        if layer and layer not in self._layers.values():
            raise ValueError("Layer not defined in current model")
        object_id = len(self._beams) + 1
        beam = Beam(object_id, name if name else f"B{object_id}", begin_node, end_node, cross_section, ez,
                    lcs_rotation, layer)
        self._beams.append(beam)
        return beam

    def create_cross_link(self, beam_1, beam_2, *, name=None):
        if beam_1 not in self._beams:
            raise ValueError("Beam 1 not defined in current model")
        if beam_2 not in self._beams:
            raise ValueError("Beam 2 not defined in current model")
        object_id = len(self._cross_links) + 1
        link = CrossLink(object_id, name if name else f"CL{object_id}", beam_1, beam_2)
        self._cross_links.append(link)
        return link

    def create_arbitrary_profile(self, name, beam, c_def, cross_section, spans):
        if beam not in self._beams:
            raise ValueError("Beam not defined in current model")
        if cross_section not in self._cross_sections:
            raise ValueError("Cross-section not defined in current model")
        for span in spans:
            if span not in self._arbitrary_profile_spans:
                raise ValueError("One or more spans not defined in current model")
        profile = ArbitraryProfile(len(self._arbitrary_profiles) + 1, name, beam, c_def, cross_section, spans)
        self._arbitrary_profiles.append(profile)
        return profile

    def create_hinge_on_beam(self, beam, position, *, name=None, freedom_ux=HingeOnBeam.Freedom.RIGID,
                             freedom_uy=HingeOnBeam.Freedom.RIGID, freedom_uz=HingeOnBeam.Freedom.RIGID,
                             freedom_fix=HingeOnBeam.Freedom.RIGID, freedom_fiy=HingeOnBeam.Freedom.FREE,
                             freedom_fiz=HingeOnBeam.Freedom.RIGID, stiffness_ux=0, stiffness_uy=0, stiffness_uz=0,
                             stiffness_fix=0, stiffness_fiy=0, stiffness_fiz=0):
        if beam not in self._beams:
            raise ValueError("Beam not defined in current model")
        object_id = len(self._hinges_on_beam) + 1
        hinge = HingeOnBeam(object_id, name if name else f"H{object_id}", beam, position, freedom_ux, freedom_uy,
                            freedom_uz, freedom_fix, freedom_fiy, freedom_fiz, stiffness_ux, stiffness_uy,
                            stiffness_uz, stiffness_fix, stiffness_fiy, stiffness_fiz)
        self._hinges_on_beam.append(hinge)
        return hinge

    def create_section_on_beam(self, name, beam, c_def, position_x, origin, repeat, delta_x):
        if beam not in self._beams:
            raise ValueError("Beam not defined in current model")
        section = SectionOnBeam(len(self._sections_on_beam) + 1, name, beam, c_def, position_x, origin, repeat,
                                delta_x)
        self._sections_on_beam.append(section)
        return section

    def create_section_on_plane(self, point_1, point_2, *, name, draw=None, direction_of_cut=None):
        object_id = len(self._sections_on_plane) + 1
        section = SectionOnPlane(object_id, name if name else f"SE{object_id}", point_1, point_2, draw,
                                 direction_of_cut)
        self._sections_on_plane.append(section)
        return section

    def create_rigid_arm(self, name, master_node, slave_node, hinge_on_master, hinge_on_slave):
        if master_node not in self._nodes:
            raise ValueError("Master node not defined in current model")
        if slave_node not in self._nodes:
            raise ValueError("Slave node not defined in current model")
        arm = RigidArm(len(self._rigid_arms) + 1, name, master_node, slave_node, hinge_on_master, hinge_on_slave)
        self._rigid_arms.append(arm)
        return arm

    # ----- planes, slabs, edges and strips ----------------------------------
    def create_plane(self, corner_nodes, thickness, *, material, name=None, plane_type=None, layer=None,
                     internal_nodes=None, swap_orientation=None, lcs_rotation=None, fem_model=None, orthotropy=None):
        internal_nodes = internal_nodes if internal_nodes else []
        for node in corner_nodes:
            if node not in self._nodes:
                raise ValueError("One or more corner nodes not defined in current model")
        for node in internal_nodes:
            if node not in self._nodes:
                raise ValueError("One or more internal nodes not defined in current model")
        if layer and layer not in self._layers.values():
            raise ValueError("Layer not defined in current model")
        if orthotropy and orthotropy not in self._orthotropy_objects:
            raise ValueError("Orthotropy not defined in current model")
        object_id = len(self._planes) + 1
        plane = Plane(object_id, name if name else f"S{object_id}", thickness, material, plane_type=plane_type,
                      corner_nodes=corner_nodes, layer=layer, internal_nodes=internal_nodes,
                      swap_orientation=swap_orientation, lcs_rotation=lcs_rotation, fem_model=fem_model,
                      orthotropy=orthotropy)
        self._planes.append(plane)
        return plane

    def create_circular_plane(self, center_node, diameter, thickness, *, material, axis=None, name=None,
                              plane_type=None, layer=None, internal_nodes=None, swap_orientation=None,
                              lcs_rotation=None, fem_model=None, orthotropy=None):
        internal_nodes = internal_nodes if internal_nodes else []
        if center_node not in self._nodes:
            raise ValueError("Center node not defined in current model")
        for node in internal_nodes:
            if node not in self._nodes:
                raise ValueError("One or more internal nodes not defined in current model")
        if layer and layer not in self._layers.values():
            raise ValueError("Layer not defined in current model")
        if orthotropy and orthotropy not in self._orthotropy_objects:
            raise ValueError("Orthotropy not defined in current model")
        if axis is None:
            axis = Vector(0, 0, 1)
        elif isinstance(axis, tuple):
            axis = Vector(*tuple(axis))
        perpendicular = axis.cross(Vector(1, 0, 0))
        if perpendicular == Vector(0, 0, 0):
            perpendicular = Vector(0, 1, 0)
        radius = perpendicular.normalize() * (diameter / 2)
        c = center_node
        axis_point = (c.x + axis.x, c.y + axis.y, c.z + axis.z)
        vertex = self.create_node(c.name + "_vertex", c.x + radius.x, c.y + radius.y, c.z + radius.z)
        object_id = len(self._planes) + 1
        plane = Plane(object_id, name if name else f"S{object_id}", thickness, material, plane_type=plane_type,
                      layer=layer, center_node=center_node, vertex_node=vertex, axis=axis_point,
                      internal_nodes=internal_nodes, swap_orientation=swap_orientation, lcs_rotation=lcs_rotation,
                      fem_model=fem_model, orthotropy=orthotropy)
        self._planes.append(plane)
        return plane

    def create_open_slab(self, name, plane, corner_nodes):
        if plane not in self._planes:
            raise ValueError("Plane not defined in current model")
        for node in corner_nodes:
            if node not in self._nodes:
                raise ValueError("One or more corner nodes not defined in current model")
        slab = OpenSlab(len(self._open_slabs) + 1, name, plane, corner_nodes)
        self._open_slabs.append(slab)
        return slab

    def create_internal_edge(self, plane, node_1, node_2, *, name=None):
        if plane not in self._planes:
            raise ValueError("Plane not defined in current model")
        if node_1 not in self._nodes:
            raise ValueError("Node 1 not defined in current model")
        if node_2 not in self._nodes:
            raise ValueError("Node 2 not defined in current model")
        object_id = len(self._internal_edges) + 1
        edge = InternalEdge(object_id, name if name else f"ES{object_id}", plane, node_1, node_2)
        self._internal_edges.append(edge)
        return edge

    def create_integration_strip(self, plane, point_1, point_2, width):
        if plane not in self._planes:
            raise ValueError("Plane not defined in current model")
        object_id = len(self._integration_strips) + 1
        strip = IntegrationStrip(object_id, f"CM{object_id}", plane, point_1, point_2, width)
        self._integration_strips.append(strip)
        return strip

    def create_averaging_strip(self, plane, *, strip_type, point_1, width, length, angle, direction, name=None):
        if plane not in self._planes:
            raise ValueError("Plane not defined in current model")
        object_id = len(self._averaging_strips) + 1
        strip = AveragingStrip(object_id, name if name else f"RS{object_id}", plane, strip_type, point_1, width,
                               length, angle, direction)
        self._averaging_strips.append(strip)
        return strip

    # ----- supports and plane hinges ----------------------------------------
    def _check_edge(self, edge):
        if isinstance(edge, tuple):
            if edge[0] not in self._planes:
                raise ValueError("Plane not defined in current model")
        elif edge not in self._internal_edges:
            raise ValueError("InternalEdge not defined in current model")

    def create_point_support(self, name, node, spring_type, freedom, stiffness, c_sys, default_size=0.2, *,
                             angle=None):
        if node not in self._nodes:
            raise ValueError("Node not defined in current model")
        support = PointSupport(len(self._point_supports) + 1, name, node, spring_type, freedom, stiffness, c_sys,
                               default_size, angle)
        self._point_supports.append(support)
        return support

    def create_point_support_on_beam(self, beam, *, name=None, x=None, stiffness_x=None, y=None, stiffness_y=None,
                                     z=None, stiffness_z=None, rx=None, stiffness_rx=None, ry=None,
                                     stiffness_ry=None, rz=None, stiffness_rz=None, default_size=None, c_sys=None,
                                     c_def=None, position_x=None, origin=None, repeat=None, delta_x=None):
        if beam not in self._beams:
            raise ValueError("Beam not defined in current model")
        object_id = len(self._point_supports_line) + 1
        support = PointSupportLine(object_id, name if name else f"Sb{object_id}", beam, x, stiffness_x, y,
                                   stiffness_y, z, stiffness_z, rx, stiffness_rx, ry, stiffness_ry, rz, stiffness_rz,
                                   default_size, c_sys, c_def, position_x, origin, repeat, delta_x)
        self._point_supports_line.append(support)
        return support

    def create_line_support_on_beam(self, beam, *, name=None, x=None, stiffness_x=None, function_x=None, y=None,
                                    stiffness_y=None, function_y=None, z=None, stiffness_z=None, function_z=None,
                                    rx=None, stiffness_rx=None, function_rx=None, ry=None, stiffness_ry=None,
                                    function_ry=None, rz=None, stiffness_rz=None, function_rz=None, c_sys=None,
                                    extent=None, c_def=None, position_x1=None, position_x2=None, origin=None):
        if beam not in self._beams:
            raise ValueError("Beam not defined in current model")
        for label, function in (("function_x", function_x), ("function_y", function_y), ("function_z", function_z),
                                ("function_rx", function_rx), ("function_ry", function_ry),
                                ("function_rz", function_rz)):
            if function and function not in self._nonlinear_functions:
                raise ValueError(f"{label} is not defined in current model")
        object_id = len(self._line_supports_line) + 1
        support = LineSupportLine(object_id, name if name else f"Slb{object_id}", beam, x, stiffness_x, function_x,
                                  y, stiffness_y, function_y, z, stiffness_z, function_z, rx, stiffness_rx,
                                  function_rx, ry, stiffness_ry, function_ry, rz, stiffness_rz, function_rz, c_sys,
                                  extent, c_def, position_x1, position_x2, origin)
        self._line_supports_line.append(support)
        return support

    def create_line_support_on_plane(self, edge, *, name=None, x=None, stiffness_x=None, y=None, stiffness_y=None,
                                     z=None, stiffness_z=None, rx=None, stiffness_rx=None, ry=None,
                                     stiffness_ry=None, rz=None, stiffness_rz=None, c_sys=None, c_def=None,
                                     position_x1=None, position_x2=None, origin=None):
        self._check_edge(edge)
        object_id = len(self._line_supports_surface) + 1
        support = LineSupportSurface(object_id, name if name else f"Sle{object_id}", edge, x, stiffness_x, y,
                                     stiffness_y, z, stiffness_z, rx, stiffness_rx, ry, stiffness_ry, rz,
                                     stiffness_rz, c_sys, c_def, position_x1, position_x2, origin)
        self._line_supports_surface.append(support)
        return support

    def create_surface_support(self, plane, subsoil, *, name=None):
        if plane not in self._planes:
            raise ValueError("Plane not defined in current model")
        if subsoil not in self._subsoils:
            raise ValueError("Subsoil not defined in current model")
        object_id = len(self._surface_supports) + 1
        support = SurfaceSupportSurface(object_id, name if name else f"SS{object_id}", plane, subsoil)
        self._surface_supports.append(support)
        return support

    def create_hinge_on_plane(self, edge, *, name=None, ux=None, stiffness_ux=None, uy=None, stiffness_uy=None,
                              uz=None, stiffness_uz=None, fix=None, stiffness_fix=None, c_def=None,
                              position_x1=None, position_x2=None, origin=None):
        self._check_edge(edge)
        object_id = len(self._hinges_on_plane) + 1
        hinge = HingeOnPlane(object_id, name if name else f"L{object_id}", edge, ux, stiffness_ux, uy, stiffness_uy,
                             uz, stiffness_uz, fix, stiffness_fix, c_def, position_x1, position_x2, origin)
        self._hinges_on_plane.append(hinge)
        return hinge

    # ----- load groups, load cases, combinations and result classes ---------
    def create_load_group(self, name, load_option, relation=None, load_type=None):
        group = LoadGroup(len(self._load_groups) + 1, name, load_option, relation, load_type)
        self._load_groups.append(group)
        return group

    def create_permanent_load_case(self, name, description, load_group, load_type, direction=None,
                                   primary_effect=None):
        if load_group not in self._load_groups:
            raise ValueError("Load group not defined in current model")
        if primary_effect and primary_effect not in self._load_cases:
            raise ValueError("Primary effect load case not defined in current model")
        case = PermanentLoadCase(len(self._load_cases) + 1, name, description, load_group, load_type, direction,
                                 primary_effect)
        self._load_cases.append(case)
        return case

    def create_variable_load_case(self, name, description, load_group, load_type, specification=None, duration=None,
                                  primary_effect=None):
        if load_group not in self._load_groups:
            raise ValueError("Load group not defined in current model")
        if primary_effect and primary_effect not in self._load_cases:
            raise ValueError("Primary effect load case not defined in current model")
        case = VariableLoadCase(len(self._load_cases) + 1, name, description, load_group, load_type, specification,
                                duration, primary_effect)
        self._load_cases.append(case)
        return case

    def create_load_combination(self, name, load_type, load_cases, *, description=None):
        for case in load_cases:
            if case not in self._load_cases:
                raise ValueError("One or more load cases not defined in current model")
        combination = LoadCombination(len(self._load_combinations) + 1, name, load_type, load_cases,
                                      description=description)
        self._load_combinations.append(combination)
        return combination

    def create_nonlinear_load_combination(self, load_type, load_cases, *, name=None, description=None):
        for case in load_cases:
            if case not in self._load_cases:
                raise ValueError("One or more load cases not defined in current model")
        object_id = len(self._nonlinear_load_combinations) + 1
        combination = NonLinearLoadCombination(object_id, name if name else f"NC{object_id}", load_type, load_cases,
                                               description=description)
        self._nonlinear_load_combinations.append(combination)
        return combination

    def create_result_class(self, name, combinations=None, nonlinear_combinations=None):
        combinations = combinations if combinations else []
        for combination in combinations:
            if combination not in self._load_combinations:
                raise ValueError("One or more load combinations not defined in current model")
        nonlinear_combinations = nonlinear_combinations if nonlinear_combinations else []
        for combination in nonlinear_combinations:
            if combination not in self._nonlinear_load_combinations:
                raise ValueError("One or more nonlinear load combinations not defined in current model")
        result_class = ResultClass(len(self._result_classes) + 1, name, combinations, nonlinear_combinations)
        self._result_classes.append(result_class)
        return result_class

    # ----- point loads ------------------------------------------------------
    def create_point_load_node(self, node, load_case, load, *, name=None, direction=None, c_sys=None, angle=None):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        if node not in self._nodes:
            raise ValueError("Node not defined in current model")
        object_id = len(self._point_loads_node) + 1
        load = PointLoadNode(object_id, name if name else f"F{object_id}", node, load_case, load, direction, c_sys,
                             angle)
        self._point_loads_node.append(load)
        return load

    def create_point_load(self, name, load_case, beam, direction, load_type, load_value, c_sys=None, c_def=None,
                          position_x=None, origin=None, repeat=None, ey=None, ez=None, *, angle=None):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        if beam not in self._beams:
            raise ValueError("Beam not defined in current model")
        load = PointLoad(len(self._point_loads) + 1, name, load_case, beam, direction, load_type, load_value, c_sys,
                         c_def, position_x, origin, repeat, ey, ez, angle=angle)
        self._point_loads.append(load)
        return load

    def create_point_moment_node(self, node, load_case, load, direction, name=None,
                                 c_sys=PointMomentNode.CSys.GLOBAL):
        if node not in self._nodes:
            raise ValueError("Node not defined in current model")
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        object_id = len(self._point_moments_node) + 1
        moment = PointMomentNode(object_id, name if name else f"M{object_id}", node, load_case, load, direction,
                                 c_sys)
        self._point_moments_node.append(moment)
        return moment

    # ----- line loads on beams and plane edges ------------------------------
    def create_line_load(self, name, load_case, beam, load_type, distribution, load_start, load_end, direction,
                         position_start, position_end, c_def, c_sys, origin, ey, ez):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        if beam not in self._beams:
            raise ValueError("Beam not defined in current model")
        load = LineLoad(len(self._line_loads) + 1, name, load_case, beam, load_type, distribution, load_start,
                        load_end, direction, c_sys, position_start, position_end, c_def, origin, ey, ez)
        self._line_loads.append(load)
        return load

    def create_line_moment_on_beam(self, beam, load_case, m1, m2=None, *, name=None, direction=None, c_def=None,
                                   position_x1=None, position_x2=None, origin=None):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        if beam not in self._beams:
            raise ValueError("Beam not defined in current model")
        object_id = len(self._line_moments_on_beam) + 1
        moment = LineMomentOnBeam(object_id, name if name else f"LM{object_id}", beam, load_case, m1, m2, direction,
                                  c_def, position_x1, position_x2, origin)
        self._line_moments_on_beam.append(moment)
        return moment

    def create_line_moment_on_plane(self, edge, m1, m2=None, *, load_case, name=None, direction=None, c_def=None,
                                    position_x1=None, position_x2=None, origin=None):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        self._check_edge(edge)
        object_id = len(self._line_moments_on_plane) + 1
        moment = LineMomentOnPlane(object_id, name if name else f"LMS{object_id}", edge, load_case, m1, m2,
                                   direction, c_def, position_x1, position_x2, origin)
        self._line_moments_on_plane.append(moment)
        return moment

    def create_line_load_on_plane(self, edge, p1, p2=None, *, load_case, direction=None, name=None, location=None,
                                  c_sys=None, c_def=None, position_x1=None, position_x2=None, origin=None):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        self._check_edge(edge)
        object_id = len(self._line_force_surface_list) + 1
        load = LineForceSurface(object_id, name if name else f"LFS{object_id}", edge, load_case, p1, p2, direction,
                                location, c_sys, c_def, position_x1, position_x2, origin)
        self._line_force_surface_list.append(load)
        return load

    # ----- surface and thermal loads ----------------------------------------
    def create_surface_load(self, name, load_case, plane, direction, load_type, load_value, c_sys, location):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        if plane not in self._planes:
            raise ValueError("Plane not defined in current model")
        load = SurfaceLoad(len(self._surface_loads) + 1, name, load_case, plane, direction, load_type, load_value,
                           c_sys, location)
        self._surface_loads.append(load)
        return load

    def create_thermal_load(self, name, load_case, beam, distribution, delta, left_delta, right_delta, top_delta,
                            bottom_delta, position_start, position_end, c_def, origin):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        if beam not in self._beams:
            raise ValueError("Beam not defined in current model")
        load = ThermalLoad(len(self._thermal_loads) + 1, name, load_case, beam, distribution, delta, left_delta,
                           right_delta, top_delta, bottom_delta, position_start, position_end, c_def, origin)
        self._thermal_loads.append(load)
        return load

    def create_thermal_surface_load(self, name, load_case, plane, delta=None, top_delta=None, bottom_delta=None):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        if plane not in self._planes:
            raise ValueError("Plane not defined in current model")
        load = ThermalSurfaceLoad(len(self._thermal_surface_loads) + 1, name, load_case, plane, delta, top_delta,
                                  bottom_delta)
        self._thermal_surface_loads.append(load)
        return load

    # ----- free loads -------------------------------------------------------
    def create_free_surface_load(self, name, load_case, direction, q1, q2=None, q3=None, points=None, *,
                                 distribution=None, selection=None):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        for plane in selection if selection else []:
            if plane not in self._planes:
                raise ValueError("One or more planes are not defined in current model")
        load = FreeSurfaceLoad(len(self._free_surface_loads) + 1, name, load_case, direction, q1, q2, q3, points,
                               distribution=distribution, selection=selection)
        self._free_surface_loads.append(load)
        return load

    def create_free_line_load(self, name, load_case, point_1, point_2, direction, magnitude_1, magnitude_2):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        load = FreeLineLoad(len(self._free_line_loads) + 1, name, load_case, point_1, point_2, direction,
                            magnitude_1, magnitude_2)
        self._free_line_loads.append(load)
        return load

    def create_free_point_load(self, name, load_case, direction, magnitude, position):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        load = FreePointLoad(len(self._free_point_loads) + 1, name, load_case, direction, magnitude, position)
        self._free_point_loads.append(load)
        return load

    # ----- the model document -----------------------------------------------
    def _serialize(self) -> dict:
        general = Concrete.ECPart.GENERAL
        bridges = Concrete.ECPart.BRIDGES
        document = {
            "concrete_en1992_1_1": [c for c in self._concrete_materials if c.ec_part == general],
            "concrete_en1992_2": [c for c in self._concrete_materials if c.ec_part == bridges],
            "layers": self.layers,
            "nonlinear_functions": self._nonlinear_functions,
            "subsoils": self._subsoils,
            "orthotropy_objects": self._orthotropy_objects,
            "selections": self._selections,
            "cross_sections": [c for c in self._cross_sections if not isinstance(c, NumericalCrossSection)],
            "numerical_cross_sections": [c for c in self._cross_sections if isinstance(c, NumericalCrossSection)],
            "nodes": self._nodes,
            "beams": self._beams,
            "cross_links": self._cross_links,
            "arbitrary_profiles": self._arbitrary_profiles,
            "hinges_on_beam": self._hinges_on_beam,
            "sections_on_beam": self._sections_on_beam,
            "planes": self._planes,
            "open_slabs": self._open_slabs,
            "internal_edges": self._internal_edges,
            "rigid_arms": self._rigid_arms,
            "point_supports": self._point_supports,
            "point_supports_line": self._point_supports_line,
            "line_supports_line": self._line_supports_line,
            "line_supports_surface": self._line_supports_surface,
            "surface_supports": self._surface_supports,
            "hinges_on_plane": self._hinges_on_plane,
            "load_cases": self._load_cases,
            "load_groups": self._load_groups,
            "load_combinations": self._load_combinations,
            "nonlinear_load_combinations": self._nonlinear_load_combinations,
            "result_classes": self._result_classes,
            "point_loads_node": self._point_loads_node,
            "point_loads": self._point_loads,
            "point_moments_node": self._point_moments_node,
            "line_loads": self._line_loads,
            "line_moments_on_beam": self._line_moments_on_beam,
            "line_moments_on_plane": self._line_moments_on_plane,
            "line_force_surface_list": self._line_force_surface_list,
            "surface_loads": self._surface_loads,
            "thermal_loads": self._thermal_loads,
            "thermal_surface_loads": self._thermal_surface_loads,
            "free_surface_loads": self._free_surface_loads,
            "free_line_loads": self._free_line_loads,
            "free_point_loads": self._free_point_loads,
            "integration_strips": self._integration_strips,
            "averaging_strips": self._averaging_strips,
            "sections_on_plane": self._sections_on_plane,
            "mesh_setup": self._mesh_setup,
            "solver_setup": self._solver_setup,
            "project_data": self._project_data,
        }
        return json.loads(json.dumps(document, default=lambda o: o._serialize()))
