function r = elastic_kkt(state, y, units)
  % R = ELASTIC_KKT(STATE, Y, UNITS): the KKT residual of the elastic problem
  % at STATE (elastic_evaluate) with hard multipliers Y, absolute and
  % relative (elastic_units):
  %   hard      |c_hard|_inf               primal  max |c_hard| / hardScale
  %   dualNorm  |grad + G_h y|_inf         dual    the same in energy units
  %             (rows times coordinateScale) over the largest force in play,
  %             max(|grad|, |G_h y|, units.energy eps) in those units
  %   kkt       max(primal, dual): converged when at most the tolerance
  %   floor     the rounding floor of dual: units.dualFloor over the force
  force = state.Gh * y;
  dual = state.grad + force;
  s = units.coordinateScale;
  r.hard = norm(state.ch, inf);
  r.dualNorm = norm(dual, inf);
  r.primal = max(abs(state.ch) ./ units.hardScale);
  if (isempty(r.primal))
    r.primal = 0;
  end
  r.force = max([norm(s .* state.grad, inf), norm(s .* force, inf), eps * units.energy]);
  r.dual = norm(s .* dual, inf) / r.force;
  r.kkt = max(r.primal, r.dual);
  r.floor = units.dualFloor / r.force;
end
