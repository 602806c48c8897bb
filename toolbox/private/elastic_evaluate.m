function state = elastic_evaluate(chain, cols, kappa)
  % STATE = ELASTIC_EVALUATE(CHAIN, COLS, KAPPA): the elastic problem at a
  % pose, from one call of quenmir.  The energy is
  %   E = kappa/2 |c_bend|^2 + contact energy,  grad = kappa G_bend c_bend + g,
  % and the hard constraints are c_hard = c(cols.hard) with gradients
  % Gh = G(:, cols.hard).  Fields: c, G, g, ch, Gh, bend (c_bend), grad, E,
  % and, for the term-by-term merit changes of elastic_change, separation
  % (the contact pairs' site differences), contact (their exp terms),
  % strength, width2.  Every elastic solver and chain_prestress evaluate
  % the problem here, and elastic_kkt measures its KKT residual.
  [state.c, state.G, state.g] = chain_constraints(chain);
  state.ch = state.c(cols.hard);
  state.Gh = state.G(:, cols.hard);
  state.bend = state.c(cols.bend);
  state.grad = kappa * (state.G(:, cols.bend) * state.bend) + state.g;
  N = chain.bodyCount;
  if (N >= 4)
    state.separation = chain.contactSiteA(:, 1:N-3) - chain.contactSiteB(:, 4:N);
  else
    state.separation = zeros(3, 0);
  end
  state.width2 = chain.contactWidth ^ 2;
  state.strength = chain.contactStrength;
  state.contact = exp(-sum(state.separation .^ 2, 1) / state.width2);
  state.E = (kappa / 2) * sum(state.bend .^ 2) + state.strength * sum(state.contact);
  state.kappa = kappa;
end
