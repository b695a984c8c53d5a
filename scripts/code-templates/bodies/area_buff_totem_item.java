package {{PACKAGE}};

import net.minecraft.core.Holder;
import net.minecraft.core.particles.ParticleTypes;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.effect.MobEffect;
import net.minecraft.world.effect.MobEffectInstance;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.phys.AABB;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            ResourceLocation effectKey = ResourceLocation.tryParse({{EFFECT}});
            Holder<MobEffect> effect = effectKey == null ? null : @effect(effectKey).orElse(null);
            if (effect == null) {
                return;
            }
            int radius = {{RADIUS}};
            AABB area = player.getBoundingBox().inflate(radius);
            for (Player target : serverLevel.getEntitiesOfClass(Player.class, area, p -> p.distanceTo(player) <= radius)) {
                target.addEffect(new MobEffectInstance(effect, {{DURATION}}, 0));
            }
            for (int i = 0; i < 36; i++) {
                double angle = Math.PI * 2.0 * i / 36.0;
                serverLevel.sendParticles(ParticleTypes.HAPPY_VILLAGER, player.getX() + Math.cos(angle) * radius, player.getY() + 0.5,
                        player.getZ() + Math.sin(angle) * radius, 1, 0.0, 0.2, 0.0, 0.0);
            }
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }
}
