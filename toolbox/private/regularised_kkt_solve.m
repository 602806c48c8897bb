function [dq, yNew, inertia] = regularised_kkt_solve(chainInputs, lambda, kappa, metric, tau, delta, rhs)
  % [DQ, YNEW, INERTIA] = REGULARISED_KKT_SOLVE(CHAININPUTS, LAMBDA, KAPPA,
  % METRIC, TAU, DELTA, RHS): the compiled solve (quenmir_kkt) of the
  % elastic Newton system regularised by tau M, M the metric METRIC of
  % regularisation_weights, for the chain's 18 inputs CHAININPUTS
  % (compiled_kkt_arguments): M's bending part goes into the bend stiffness,
  % its D and J parts into [tau, tauJ].
  [diagonal, bending, joints] = regularisation_weights(metric);
  [dq, yNew, inertia] = quenmir_kkt(chainInputs{:}, lambda, kappa + bending * tau, [diagonal * tau, joints * tau], ...
                                    delta, rhs);
end
