// Module kelmora.external.struva.struva: the classes it declares and the
// pieces from which the class `Model` is assembled.
#pragma once
#include "../runtime/body.hpp"
#include "../runtime/module.hpp"

namespace struva_model {

using namespace rt;

// The members of `Model`, one run per file, bound in this order (model.cpp):
//   __init__ and the 47 properties                  model.cpp
//   layers, material updates, functions, subsoils,
//   orthotropy, selections and cross-sections       create_parts.cpp
//   nodes, beams, beam attachments, planes, slabs,
//   edges and strips                                create_members.cpp
//   supports, plane hinges, load groups, cases,
//   combinations, result classes and loads          create_loads.cpp
//   generate_xml_input and _serialize               document.cpp
using Defs = std::vector<Def>;
Defs model_container_defs();
Defs parts_creators();
Defs members_creators();
Defs loads_creators();
Defs document_defs();

// Remembers the json module that the module's set-up imported, with its dumps
// and loads as they are now: while they stay in place, the model document is
// made without the JSON text in between (document.cpp).
void remember_json(PyObject* json);

// The class `Model`, made once from the runs above.
const ClassDecl& model_class();

}  // namespace struva_model
