function [dq, yNew, tau, layout, failure, solve] = corrected_step(problem, layout)
  % [DQ, YNEW, TAU, LAYOUT, FAILURE, SOLVE] = CORRECTED_STEP(PROBLEM, LAYOUT): the
  % Newton step of the elastic problem with inertia correction,
  %   [W + tau M, G_h; G_h', -delta I] [dq; ynew] = -[grad; c_h + delta y],
  % M the regularisation metric of PROBLEM.metric (regularisation_weights:
  % by default 'joints', the joints' relative rotations), for the smallest
  % tau of the sequence tauStart, then tauFloor (or tauLast/4, at least
  % tauStart), then growing 10-fold (4-fold after an earlier correction), at
  % which the step is accepted, then narrowed by bisection in log tau to
  % within a factor 1.2 of the last tau refused.  The linear solve is
  % PROBLEM.backend's:
  %   'compiled'   quenmir_kkt (banded block LDL'): accepted when the
  %                inertia is exactly [6N, 3N+6, 0], so that W + tau M is
  %                positive definite on the tangent space of the hard
  %                constraints, or else when the step itself has positive
  %                curvature dq'(W + tau M) dq (from the step's own KKT
  %                rows), the only test when it cannot count the inertia
  %                (its band LU fallback solved; a test of the energy's
  %                first-order decrease there refused every step towards a
  %                target that raises the energy).  The curvature test alone is
  %                the one the trust region needs (its model then falls
  %                along the step); asking for the inertia of a minimum at
  %                every step held tau up wherever the chain was unstable
  %                somewhere (strong contact: 14 unstable directions at N
  %                = 100 after chain_prestress), and the compiled solve
  %                reached 13 of the suite's 15 cases at N = 100, with the
  %                curvature test all 15.
  %   'backslash'  Octave's sparse backslash on kkt_matrix: accepted when
  %                the step's tangential part t (the step minus the shortest
  %                step onto the linearised constraints) has curvature
  %                t'(W + tau M) t > 0.
  % SOLVE(b) solves the accepted system again for the right-hand side b
  % (6N coordinates, then the hard multipliers) and returns the
  % coordinates' part, for a correction of the step.
  % FAILURE is '' or says why no tau up to 1e20 scale was accepted (it
  % begins with 'non-finite' when the data themselves are not finite).
  % PROBLEM fields: chain, state, y, lambda, kappa, delta, regularised, metric, bend, tauFloor,
  % tauStart, tauLast, scale, backend, ordering, H (backslash only).
  state = problem.state;
  nQ = size(state.G, 1);
  failure = '';
  solve = [];
  tau = problem.tauStart;
  if (strcmp(problem.backend, 'backslash'))
    [system, layout] = kkt_assemble(layout, state, problem.H, problem.kappa, problem.ordering);
    GhGh = state.Gh.' * state.Gh;
    normal = -state.Gh * (GhGh \ state.ch);
    rhs = zeros(system.layout.nK, 1);
    rhs(system.layout.q) = -state.grad;
    rhs(system.layout.y) = -(state.ch + problem.delta * problem.y);
    chainInputs = {};
    wanted = [];
  else
    system = [];
    normal = [];
    rhs = [-state.grad; -(state.ch + problem.delta * problem.y)];
    chainInputs = compiled_kkt_arguments(problem.chain);
    wanted = [nQ, numel(state.ch), 0];
  end
  if (~all(isfinite(rhs)) || (strcmp(problem.backend, 'backslash') && ~all(isfinite(system.fixed))))
    failure = 'non-finite: the gradient or the Newton matrix holds NaN or Inf';
    return;
  end
  below = 0;   % the largest tau refused so far
  while (true)
    [accepted, dq, yNew] = try_tau(problem, tau, system, rhs, normal, chainInputs, wanted);
    if (accepted)
      break;
    end
    below = tau;
    if (tau == problem.tauStart && problem.tauLast > 0 && problem.tauLast / 4 > tau)
      tau = max(problem.tauFloor, problem.tauLast / 4);
    elseif (tau < problem.tauFloor)
      tau = problem.tauFloor;
    elseif (problem.tauLast == 0)
      tau = 10 * tau;
    else
      tau = 4 * tau;
    end
    if (~isfinite(tau))
      failure = 'non-finite: the Newton matrix overflows at every tau';
      return;
    end
    if (tau > 1e20 * problem.scale)
      failure = sprintf('no inertia correction up to tau = %.1e makes the Newton matrix acceptable', tau);
      return;
    end
  end
  % The ladder overshoots the smallest acceptable tau by up to its factor,
  % and every rotation is damped by the excess: narrow the bracket
  % (below, tau] to within a factor 1.2 by bisection in log tau.
  while (below > 0 && tau > 1.2 * below)
    middle = sqrt(below * tau);
    [accepted, dqMiddle, yMiddle] = try_tau(problem, middle, system, rhs, normal, chainInputs, wanted);
    if (accepted)
      tau = middle;
      dq = dqMiddle;
      yNew = yMiddle;
    else
      below = middle;
    end
  end
  solve = @(b) solve_again(problem, tau, system, chainInputs, b);
end

% The coordinates' part of the system at tau solved for b (natural order:
% coordinates, then the hard multipliers).
function dq = solve_again(problem, tau, system, chainInputs, b)
  if (strcmp(problem.backend, 'backslash'))
    nQ = numel(system.layout.q);
    rhs = zeros(system.layout.nK, 1);
    rhs(system.layout.q) = b(1:nQ);
    rhs(system.layout.y) = b(nQ+1:end);
    b = rhs;
  end
  dq = solve_at(problem, tau, system, chainInputs, b);
end

% The system at tau solved for rhs (in the backend's order): its two parts,
% the inertia (compiled; NaN for backslash) and K (backslash; [] compiled).
function [dq, yNew, inertia, K] = solve_at(problem, tau, system, chainInputs, rhs)
  if (strcmp(problem.backend, 'backslash'))
    [diagonal, bending, joints] = regularisation(problem, tau);
    K = kkt_matrix(system, diagonal, problem.delta, problem.regularised, bending, joints);
    x = banded_solve(K, rhs, problem.ordering, system.layout);
    dq = x(system.layout.q);
    yNew = x(system.layout.y);
    inertia = NaN(1, 3);
  else
    K = [];
    [dq, yNew, inertia] = regularised_kkt_solve(chainInputs, problem.lambda, problem.kappa, problem.metric, tau, ...
                                                problem.delta, rhs);
  end
end

% One solve at tau and its acceptance test (see above).
function [accepted, dq, yNew] = try_tau(problem, tau, system, rhs, normal, chainInputs, wanted)
  state = problem.state;
  [dq, yNew, inertia, K] = solve_at(problem, tau, system, chainInputs, rhs);
  if (strcmp(problem.backend, 'backslash'))
    tangent = dq - normal;
    v = zeros(system.layout.nK, 1);
    v(system.layout.q) = tangent;
    Kv = K * v;
    curvature = tangent.' * Kv(system.layout.q);   % t' (W + tau M) t
    accepted = all(isfinite(dq)) && all(isfinite(yNew)) ...
               && curvature > 1e-13 * problem.scale * regularisation_norm(tangent, problem.metric, ...
                                                                          problem.regularised, state.G(:, problem.bend));
  else
    % An unknown inertia (NaN) is never that of a minimum: the step is
    % then taken on its curvature alone.
    accepted = isequal(inertia(:).', wanted) && all(isfinite(dq)) && all(isfinite(yNew));
    if (~accepted && all(isfinite(dq)) && all(isfinite(yNew)))
      % dq' (W + tau M) dq from the step's own KKT rows.
      curvature = -state.grad.' * dq + yNew.' * (state.ch + problem.delta * (problem.y - yNew));
      accepted = curvature > 1e-13 * problem.scale * regularisation_norm(dq, problem.metric, problem.regularised, ...
                                                                        state.G(:, problem.bend));
    end
  end
end

% The regularisation tau M as the three weights kkt_matrix takes
% (regularisation_weights).
function [diagonal, bending, joints] = regularisation(problem, tau)
  [diagonal, bending, joints] = regularisation_weights(problem.metric);
  diagonal = diagonal * tau;
  bending = bending * tau;
  joints = joints * tau;
end

function x = banded_solve(K, rhs, ordering, layout)
  % Octave takes the band solver when the stored entries fill more than
  % 'bandden' of the band; the interleaved matrix fills about a third of it.
  previous = spparms('bandden');
  if (strcmp(ordering, 'banded'))
    spparms('bandden', 0.9 * layout.density);
  else
    spparms('bandden', 1);
  end
  x = K \ rhs;
  spparms('bandden', previous);
end
