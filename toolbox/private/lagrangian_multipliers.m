function lambda = lagrangian_multipliers(state, y, cols, kappa)
  % LAMBDA = LAGRANGIAN_MULTIPLIERS(STATE, Y, COLS, KAPPA): the multipliers
  % of all 6N + 3 residuals for the Hessian of the elastic Lagrangian
  % E + y' c_h (quenmir_hessian, quenmir_kkt with energy weight 1): kappa
  % c_bend on the bend residuals (E's springs), Y on the hard ones, 0 on
  % the rest.
  lambda = zeros(numel(state.c), 1);
  lambda(cols.bend) = kappa * state.bend;
  lambda(cols.hard) = y;
end
