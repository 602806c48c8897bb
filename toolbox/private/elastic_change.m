function change = elastic_change(state, trial, nu)
  % CHANGE = ELASTIC_CHANGE(STATE, TRIAL, NU): the change of the merit
  % E + nu |c_hard|_1 from STATE to TRIAL (elastic_evaluate), summed term by
  % term: the energy itself carries a rounding error far larger than the last
  % Newton steps' decrease, its differences need not.
  kappa = state.kappa;
  bend = (kappa / 2) * sum((trial.bend - state.bend) .* (trial.bend + state.bend));
  exponent = sum((trial.separation - state.separation) .* (trial.separation + state.separation), 1) / state.width2;
  contact = state.strength * sum(state.contact .* expm1(-exponent));
  change = bend + contact + sum(nu .* (abs(trial.ch) - abs(state.ch)));
end
