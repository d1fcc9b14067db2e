#include "survey/survey.h"

namespace survey {

void SurveyPlugin::build(eng::App&) const {}

}  // namespace survey
