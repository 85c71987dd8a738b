// Every class of the pelvor module, one group per file, in creation order.
#pragma once
#include "interface.hpp"

namespace pelvor {

extern const Group analysis_classes;         // PelvorAnalysis (analysis.cpp)
extern const Group record_classes;           // _Point3D, CircleArc, _InstructionList (records.cpp)
extern const Group reference_classes;        // Object, Reference, the reference kinds, _ReferenceData (references.cpp)
extern const Group handle_classes;           // Material ... Section, the model objects (handles.cpp)
extern const Group interface_base_classes;   // _Interface (interface.cpp)
extern const Group first_interface_classes;  // Reference, material, node, cross-section interfaces (first_interfaces.cpp)
extern const Group line_interface_classes;   // LineInterface (lines.cpp)
extern const Group domain_classes;           // DomainInterface (domains.cpp)
extern const Group support_classes;          // NodeSupportInterface, LineSupportInterface (supports.cpp)
extern const Group load_classes;             // LoadCaseInterface, LoadInterface, LoadCombinationInterface (loads.cpp)
extern const Group section_result_classes;   // SectionInterface, ResultInterface (results.cpp)
extern const Group model_classes;            // _CalculationInterface, Model (model.cpp)

}  // namespace pelvor
