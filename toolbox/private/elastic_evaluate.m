function state = elastic_evaluate(chain, cols, kappa)
  % STATE = ELASTIC_EVALUATE(CHAIN, COLS, KAPPA): the elastic problem at a
  % pose, from one call of quenmir.  The energy is
  %   E = kappa/2 |c_bend|^2 + contact energy,  grad = kappa G_bend c_bend + g,
  % and the hard constraints are c_hard = c(cols.hard) with gradients
  % Gh = G(:, cols.hard).  Fields: c, G, g, ch, Gh, bend (c_bend), grad, E
  % (the contact energy from the compiled core, chain_contact_energy).  The
  % Octave elastic solvers evaluate the problem here, and elastic_kkt
  % measures its KKT residual.
  [state.c, state.G, state.g] = chain_constraints(chain);
  state.ch = state.c(cols.hard);
  state.Gh = state.G(:, cols.hard);
  state.bend = state.c(cols.bend);
  state.grad = kappa * (state.G(:, cols.bend) * state.bend) + state.g;
  state.E = (kappa / 2) * sum(state.bend .^ 2) + chain_contact_energy(chain);
  state.kappa = kappa;
end
