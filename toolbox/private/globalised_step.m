function [trial, trialState, alpha, tau, corrected, change, failure, run] = globalised_step(problem, run)
  % [TRIAL, TRIALSTATE, ALPHA, TAU, CORRECTED, CHANGE, FAILURE, RUN] =
  % GLOBALISED_STEP(PROBLEM, RUN): one step of solve_elastic_newton's
  % globalisation (opts.globalisation): the corrected Newton
  % step, then either the trust-region test (a refused step raises tau, the
  % inverse trust radius, and is solved again; an accepted one lowers it when
  % the model predicted well) or the merit line search.  failure: '' or the
  % reason the stage stops ('inertia', 'no acceptable step'), run.failure
  % says more; run.yNew: the step's multipliers.
  trustRegion = strcmp(run.o.globalisation, 'trust-region');
  failure = '';
  for refusals = 0:40
    if (trustRegion)
      problem.tauStart = run.tauTrust;
    end
    problem.tauLast = run.tauLast;
    t = tic();
    [dq, yNew, tau, run.layout, why, solve] = corrected_step(problem, run.layout);
    run.seconds.linear = run.seconds.linear + toc(t);
    if (~isempty(why))
      failure = 'inertia';
      if (strncmp(why, 'non-finite', 10))
        failure = 'non-finite';
      end
      run.failure = why;
      break;
    end
    run.tauLast = tau * (tau > problem.tauStart);
    [run.nu, run.nuEach] = penalty_weights(run.nu, run.nuEach, yNew, problem.primal, 1e-12 * run.scale);
    run.yNew = yNew;
    t = tic();
    if (trustRegion)
      [trial, trialState, accepted, corrected, change, rho] = ...
          trust_region_step(problem.chain, problem.state, dq, yNew, tau, solve, run.nu, run.search);
      run.seconds.step = run.seconds.step + toc(t);
      if (accepted)
        alpha = 1;
        % A good model lets the trust grow (tau falls), fast when it
        % predicted well; a poor one shrinks it.  Keeping tau where it is
        % would leave the soft modes of a long chain damped by it, and the
        % convergence linear.
        if (rho > 0.9 && problem.kkt < 1e-2)
          run.tauTrust = 0;   % close, and the model is good: a plain Newton step next
        elseif (rho > 0.75)
          run.tauTrust = tau / 10;
        elseif (rho > 0.25)
          run.tauTrust = tau / 2;
        else
          run.tauTrust = max(2 * tau, run.tauFloor);
        end
        if (run.tauTrust < run.tauFloor)
          run.tauTrust = 0;
        end
        return;
      end
      % A refused step halves the trust radius.  Most refusals follow
      % tau's own tenfold fall after a well predicted step, and land
      % between the two taus: a fourfold rise overshot them, and the coils
      % and nearly straight chains of 10^4 bodies took 598 Newton steps in
      % all (the largest 165) against 478 (126) with this one.
      run.tauTrust = max(2 * tau, run.tauFloor);
      % Beyond a million times the stiffness, tau has frozen every rotation
      % and the step is the translations' alone, which the joints' closing
      % undoes: the model says nothing there, and the stage ends (its
      % increment is cut back).  A chain starting straight and pushed to
      % buckle crawled 200 steps at such taus; with this bound it takes 96.
      if (run.tauTrust > 1e6 * run.scale)
        break;
      end
    else
      [trial, trialState, alpha, corrected, change] = merit_line_search(problem.chain, problem.state, dq, run.nu, run.search);
      run.seconds.step = run.seconds.step + toc(t);
      if (alpha > 0)
        return;
      end
      break;
    end
  end
  if (isempty(failure))
    failure = 'no acceptable step';
    run.failure = 'no step lowers the merit';
  end
  trial = problem.chain;
  trialState = problem.state;
  alpha = 0;
  corrected = 0;
  change = 0;
end
